#pragma once
// The bucket windows: handing buckets out, taking rented buckets back, lent buckets (query,
// return, conversion into a rental), bucket sale and exchange, bucket stock by hand, and the
// bucket ledgers. Each gathers what the clerk typed and calls the bucket services.

#include "containers/bucketservice.h"
#include "print/listreport.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QSet>
#include <QSqlDatabase>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableWidget;

namespace wd::containers {

// Read-only customer fields shown beside a search or a picked customer.
struct CustomerFields;

// "桶的出租及借用" (Ttong_chuzu): buckets handed out, rented against a deposit or lent.
class BucketHandOutForm : public QDialog {
    Q_OBJECT
public:
    BucketHandOutForm(QSqlDatabase db, qint64 customerId, QWidget* parent = nullptr);
    void search();
    void save();

private:
    void showCustomer(const QSqlRecord& r);
    QSqlDatabase db_;
    qint64 customerId_ = 0;
    QLineEdit *phone_, *name_, *region_, *code_;
    Grid grid_;
    CustomerFields* fields_;
    QComboBox *kind_, *warehouse_;
    QLineEdit *count_, *deposit_;
};

// "桶的回收" (Ttong_huishou): rented buckets taken back, rent charged and deposit paid back.
class BucketTakeBackForm : public QDialog {
    Q_OBJECT
public:
    BucketTakeBackForm(QSqlDatabase db, qint64 customerId, QWidget* parent = nullptr);
    void search();
    void save();

private:
    void showRental(int row);
    void clearDetail();
    void updateLeft();
    QSqlDatabase db_;
    qint64 customerId_ = 0;
    qint64 rentalId_ = 0;
    QLineEdit *phone_, *name_, *region_, *code_;
    Grid grid_;
    QLineEdit *dRegion_, *dName_, *dAddress_, *dPhone_, *dHeld_, *dFirst_, *dTime_, *dKind_, *dOut_;
    QLineEdit *rent_, *returned_, *count_, *left_;
    QComboBox* warehouse_;
};

// "欠桶查询及归还操作" (TFqiantong_guihuan): lent buckets, their summary per customer, and their
// return when opened with the return button.
class LoanReturnForm : public QDialog {
    Q_OBJECT
public:
    LoanReturnForm(QSqlDatabase db, bool withReturn, qint64 customerId, QWidget* parent = nullptr);
    void search();
    void searchSummary();
    void giveBack();

private:
    void showLoan(int row);
    void clearPanel();
    QSqlDatabase db_;
    qint64 loanId_ = 0;
    QTabWidget* pages_;
    QCheckBox *byTime_, *byCode_, *byCustomer_, *deleted_;
    QDateEdit *from_, *to_;
    QLineEdit *code_, *customer_;
    Grid grid_;
    QLabel* sums_;
    QLineEdit *pKind_, *pTime_, *pOut_, *pName_, *pPhone_, *pAddress_, *count_;
    QDateEdit* day_;
    QComboBox* warehouse_;
    QCheckBox* sByTime_;
    QDateEdit *sFrom_, *sTo_;
    Grid summary_;
    QLabel* summarySum_;
};

// "欠桶查询和交纳押金" (Ttong_qiantong): a loan turned into a rental by taking a deposit.
class LoanConversionForm : public QDialog {
    Q_OBJECT
public:
    LoanConversionForm(QSqlDatabase db, qint64 customerId, QWidget* parent = nullptr);
    void search();
    void convert();

private:
    QSqlDatabase db_;
    qint64 loanId_ = 0;
    QCheckBox *byTime_, *byCustomer_;
    QDateEdit *from_, *to_;
    QLineEdit* customer_;
    Grid grid_;
    QLabel* sum_;
    QLineEdit *kind_, *name_, *count_, *deposit_;
};

// "空桶销售" (TFkongtong_xiaoshou) and "空桶对换" (TFkongtong_duihuan): a customer found by code.
class BucketSaleForm : public QDialog {
    Q_OBJECT
public:
    BucketSaleForm(QSqlDatabase db, bool exchange, QWidget* parent = nullptr);
    void findCustomer();
    void save();
    void pick(qint64 customerId);

private:
    void showCustomer(qint64 id);
    void loadRentals();
    QSqlDatabase db_;
    bool exchange_;
    qint64 customerId_ = 0;
    QLineEdit* code_;
    CustomerFields* fields_;
    // sale
    QComboBox *kind_ = nullptr, *warehouse_ = nullptr;
    QLineEdit *price_ = nullptr, *quantity_ = nullptr, *due_ = nullptr, *paid_ = nullptr, *remark_ = nullptr;
    // exchange
    Grid rentals_;
    QComboBox *inKind_ = nullptr, *inWarehouse_ = nullptr, *outKind_ = nullptr, *outWarehouse_ = nullptr;
    QLineEdit *inCount_ = nullptr, *deposit_ = nullptr, *outCount_ = nullptr;
};

// "空桶出库" (Tkongtong_chuku) and "空桶入库" (Tkongtong_ruku): eleven lines of buckets by hand.
class BucketStockMoveForm : public QDialog {
    Q_OBJECT
public:
    BucketStockMoveForm(QSqlDatabase db, bool issue, QWidget* parent = nullptr);
    void save();
    QTableWidget* lines() const { return lines_; }

private:
    void resetLines();
    QSqlDatabase db_;
    bool issue_;
    QDateEdit* day_;
    QLineEdit* remark_;
    QComboBox *warehouse_, *supplier_ = nullptr;
    QTableWidget* lines_;
    QStringList kinds_;
};

// A bucket ledger: dates (optionally ticked), an optional name box, pages, a grid with sums,
// and optional delete and export.
struct LedgerLayout {
    QString objectName, title;
    QStringList pages;                       // radio pages; empty for one page
    bool tickedDates = false;                // "时间从" is a tick box
    QString nameLabel;                       // a ticked text box ("客户名称", "空桶名称"); empty for none
    QString searchCaption = u"查找"_s;
    QList<QList<RecordModel::Column>> columns;  // per page
    QStringList sumFields;                    // summed under the grid
    std::function<RowSet(QSqlDatabase, int page, bool byTime, QDate from, QDate to, QString name)> load;
    std::function<Status(QSqlDatabase, int page, const QSqlRecord&)> remove;  // empty: no delete
    QString removeQuestion;
    QList<QString> exportTitles;             // per page; empty: no export
    QSet<int> textColumns;
    std::function<void(QWidget*)> explain;   // "说明"; empty: none
    bool noDates = false;
    int todayPage = 0;                       // the page that lists what the board's day figure counts
    QString removeEmpty;                     // said when deleting from an empty grid; empty: nothing
    QString removedMessage = u"删除完毕"_s;
    bool yearBack = false;                   // the dates start a year before today
    // A second ticked text box ("兑换商品"); when set, loadWithSecond is used in place of load and
    // gets its text (empty when not ticked).
    QString secondNameLabel;
    std::function<RowSet(QSqlDatabase, int page, bool byTime, QDate from, QDate to, QString name, QString second)> loadWithSecond;
    QString printTitle;                      // "打印" previews the listed rows; empty: no print
    QList<print::ListColumn> printColumns;
};

class BucketLedgerForm : public QDialog {
    Q_OBJECT
public:
    BucketLedgerForm(QSqlDatabase db, LedgerLayout ledger, QWidget* parent = nullptr);
    void search();
    void removeCurrent();
    void tickDates(bool on);
    // Today's rows of the page the day figure counts, as the board's "..." asks.
    void showToday();
    void printList();

private:
    QSqlDatabase db_;
    LedgerLayout ledger_;
    int page_ = 0;
    QList<QRadioButton*> pageButtons_;
    QCheckBox* byTime_ = nullptr;
    QCheckBox* byName_ = nullptr;
    QDateEdit *from_ = nullptr, *to_ = nullptr;
    QLineEdit* name_ = nullptr;
    QCheckBox* bySecond_ = nullptr;
    QLineEdit* second_ = nullptr;
    QList<Grid> grids_;
    QLabel* sums_;
};

LedgerLayout rentalLedger();
LedgerLayout takeBackLedger();
LedgerLayout loanReturnsLedger();
LedgerLayout bucketStockList();
LedgerLayout intakeLedger();
LedgerLayout issueLedger();

}  // namespace wd::containers
