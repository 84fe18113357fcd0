#pragma once
// "客户追踪": everything one customer has done, page by page, with a period, prints and an export.
//
// Controls (objectName): allRadio ("全部记录"), periodRadio ("任意时间段"), dateFrom, dateTo,
// queryButton; the header labels nameLabel, phoneLabel, addressLabel, countLabel,
// quantityLabel, lastOrderLabel, owedLabel, signedLabel; pages; on page 1 ledgerRadio
// ("流水帐"), summaryRadio ("按商品名称汇总"), exportButton, ordersFooter; each list's grid is
// "list<N>" and its print button "print<N>" (N the list's number).

#include "customers/tracking.h"
#include "ui/formkit.h"

#include <QDialog>
#include <QList>
#include <QSqlDatabase>

class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;

namespace wd::customers {

class CustomerTrackingWindow : public QDialog {
    Q_OBJECT
public:
    explicit CustomerTrackingWindow(QSqlDatabase db, QWidget* parent = nullptr);
    ~CustomerTrackingWindow() override;

    // What each showing does: page 1 in front, the dates today, the header and every order
    // line of the customer.
    void showCustomer(qint64 customerId);
    // "查询": reloads the page in front by the period chosen.
    void query();
    void loadPage(int page);
    void showSummary(bool summary);
    void printList(tracking::List list);
    void exportOrders();

    const RowSet& rows(tracking::List list) const;
    QTabWidget* pages() const { return pages_; }

private:
    struct ListView {
        tracking::List list;
        QString suffix;  // of the printed title
        Grid grid;
        QPushButton* print = nullptr;
    };
    QWidget* listWidget(tracking::List list, const QString& suffix, QWidget* parent);
    void load(tracking::List list, bool byPeriod = true);
    void load(const QList<tracking::List>& lists, bool byPeriod = true);
    tracking::Period period() const;
    ListView& view(tracking::List list);
    const ListView& view(tracking::List list) const;

    QSqlDatabase db_;
    qint64 customerId_ = 0;
    QString customerName_;
    QRadioButton* all_;
    QRadioButton* period_;
    QDateEdit* from_;
    QDateEdit* to_;
    QList<QLabel*> header_;
    QTabWidget* pages_;
    QRadioButton* ledger_;
    QRadioButton* summary_;
    QStackedWidget* orderStack_;
    QLabel* ordersFooter_;
    QPushButton* printSummary_ = nullptr;
    QVBoxLayout* trendPage_;
    QList<ListView*> views_;
};

// Opens the window for the customer of the context; without one "没有选择任何客户！！".
void openCustomerTracking(QWidget* parent, const QString& customerId, QSqlDatabase db = QSqlDatabase::database());

}  // namespace wd::customers
