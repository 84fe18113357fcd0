/*
 * Builds and runs two modal settings dialogs. StationSettingsForm lays out five tab pages whose
 * widgets are members. load() fills them from Session::current() and the station folder's settings
 * each time the program shows the dialog. Each group box has its own button that saves only its
 * part, through saveSetting, saveSettings or the maintenance save functions, and report turns the
 * resulting Status into a message. WorkModeForm reads and writes the work mode, shared folder and
 * database connection of one station folder. Both forms pair askBeforeDiscarding with markSaved,
 * called after loading and after successful saves, to track unsaved edits.
 */
#include "maintenance/settingsforms.h"

#include "data/clock.h"
#include "data/session.h"
#include "data/settings.h"
#include "maintenance/headofficecheck.h"
#include "maintenance/stationsettings.h"
#include "print/designer.h"
#include "shell/mainwindow.h"
#include "ui/captions.h"
#include "ui/deskkeys.h"
#include "ui/formkit.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::maintenance {

namespace {

QRadioButton* radio(const QString& text, const QString& name, QWidget* parent)
{
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(name);
    return r;
}

QLineEdit* field(const QString& name, QWidget* parent, int maxLength = 100)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    // Typing is capped at 100 characters unless the caller gives another limit, such as 20 for the
    // salesman rate or 5 for the port.
    e->setMaxLength(maxLength);
    return e;
}

// A group of two or three exclusive choices laid out in a column.
QGroupBox* choiceGroup(const QString& title, std::initializer_list<QWidget*> items, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    // The button group is parented to the box, so it goes with it. Only radio buttons join the
    // group; labels and push buttons passed in are laid out in the column but are not made
    // exclusive.
    auto* group = new QButtonGroup(box);
    for (QWidget* w : items) {
        layout->addWidget(w);
        if (auto* r = qobject_cast<QRadioButton*>(w))
            group->addButton(r);
    }
    return box;
}

// On failure it warns with the Status message and returns false. On success it informs with done
// only when done is non-empty, so callers that show their own message, or none, pass nothing.
bool report(const Status& s, const QString& done = {})
{
    if (!s) {
        Prompter::instance().warn(s.message);
        return false;
    }
    if (!done.isEmpty())
        Prompter::instance().inform(done);
    return true;
}

// A missing setting shows empty: the word "default" is no value the clerk typed.
QString shown(const QString& v) { return v == QLatin1String("default") ? QString() : v; }

}  // namespace

StationSettingsForm::StationSettingsForm(QSqlDatabase db, QWidget* parent) : QDialog(parent), db_(std::move(db))
{
    setObjectName(u"TFshuizhan_xinxi"_s);
    setWindowTitle(u"系统信息设置"_s);
    pages_ = new QTabWidget(this);
    pages_->setObjectName(u"pages"_s);
    pages_->addTab(basicPage(), u"基础息设置"_s);
    pages_->addTab(printPage(), u"打印设置一"_s);
    pages_->addTab(designPage(), u"打印设置二"_s);
    pages_->addTab(uploadPage(), u"上传设置"_s);
    pages_->addTab(otherPage(), u"其他功能"_s);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    resize(720, 560);
    // The days of the recording clean-up only go with its own button.
    askBeforeDiscarding(this, {days_});
}

void StationSettingsForm::showEvent(QShowEvent* e)
{
    // Only a show the program asks for reloads the widgets. A spontaneous show from the window
    // system, such as restoring after minimising, keeps values that were typed but not saved.
    if (!e->spontaneous())
        load();
    QDialog::showEvent(e);
}

QWidget* StationSettingsForm::basicPage()
{
    auto* page = new QWidget(this);
    byProduct_ = radio(u"根据商品提成"_s, u"byProduct"_s, page);
    byRegion_ = radio(u"根据客户地区提成"_s, u"byRegion"_s, page);
    byType_ = radio(u"根据客户类型提成"_s, u"byCustomerType"_s, page);
    auto* batch = makeButton(captions::kBatchCommission, "batchCommissionButton", page);
    // If the batch commission window cannot be opened, MainWindow's missing-window text for that
    // caption is shown.
    connect(batch, &QPushButton::clicked, this, [this] {
        if (!Navigator::instance().open(captions::kBatchCommission, this))
            Prompter::instance().warn(shell::MainWindow::missingWindowText(captions::kBatchCommission));
    });
    auto* commission = choiceGroup(u"送水工提成设置"_s, {byProduct_, byRegion_, byType_, batch}, page);

    auto* rateBox = new QGroupBox(u"业务员提成单价（不是送水工提成）"_s, page);
    salesmanRate_ = field(u"salesmanRate"_s, rateBox, 20);
    (new QHBoxLayout(rateBox))->addWidget(salesmanRate_);

    recycleYes_ = radio(u"是：收回的水票可以再次销售，增加水票库存"_s, u"recycleYes"_s, page);
    recycleNo_ = radio(u"否：收回的水票不能再次销售，不增加水票库存"_s, u"recycleNo"_s, page);
    auto* recycle = choiceGroup(u"水票是否循环使用"_s, {recycleYes_, recycleNo_}, page);

    extraNo_ = radio(u"不允许"_s, u"extraNo"_s, page);
    extraYes_ = radio(u"允许"_s, u"extraYes"_s, page);
    auto* noText = new QLabel(u"当次返空桶数必须小于订水数，多的空桶数在借桶归还里操作"_s, page);
    auto* yesText = new QLabel(u"当次返空桶数可以大于订水数，自动从历史借桶里削减\n逆向操作时，生成新的借桶记录"_s, page);
    for (QLabel* l : {noText, yesText}) {
        l->setWordWrap(true);
        l->setIndent(20);
    }
    // The two explanations are placed between the radio buttons in the order given, each under the
    // choice it explains.
    auto* extra = choiceGroup(u"是否允许多返借桶"_s, {extraNo_, noText, extraYes_, yesText}, page);

    auto* ok = makeButton(u"确定"_s, "basicOkButton", page);
    auto* cancel = makeButton(u"取消"_s, "basicCancelButton", page);
    // OK saves only this page's fields; every other page has its own save buttons.
    connect(ok, &QPushButton::clicked, this, &StationSettingsForm::saveBasics);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(page);
    grid->addWidget(commission, 0, 0);
    grid->addWidget(rateBox, 1, 0);
    grid->addWidget(recycle, 0, 1);
    grid->addWidget(extra, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    // The button row spans both columns, and the stretch on the empty row below keeps the boxes at
    // the top.
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget* StationSettingsForm::printPage()
{
    auto* page = new QWidget(this);
    preview_ = radio(u"预览后再打印"_s, u"previewFirst"_s, page);
    noPreview_ = radio(u"不预览直接打印"_s, u"printDirectly"_s, page);
    auto* savePreview = makeButton(u"保存设置"_s, "savePreviewButton", page);
    connect(savePreview, &QPushButton::clicked, this, &StationSettingsForm::savePreview);
    auto* previewBox = choiceGroup(u"打印预览设置"_s, {preview_, noPreview_, savePreview}, page);

    auto* receiptBox = new QGroupBox(u"小票模式"_s, page);
    singleMethod_ = new QComboBox(receiptBox);
    singleMethod_->setObjectName(u"singlePrintMethod"_s);
    singleMethod_->addItems({u"POS76"_s, u"自定义报表"_s});
    auto* saveSingle = makeButton(u"保存设置"_s, "saveSinglePrintButton", receiptBox);
    connect(saveSingle, &QPushButton::clicked, this, &StationSettingsForm::saveSinglePrint);
    auto* receiptLayout = new QFormLayout(receiptBox);
    receiptLayout->addRow(u"选择小票模式"_s, singleMethod_);
    receiptLayout->addRow(saveSingle);

    auto* whenBox = new QGroupBox(u"开单、发货是否打印"_s, page);
    printOnSave_ = new QCheckBox(u"开单时打印"_s, whenBox);
    printOnSave_->setObjectName(u"printOnSave"_s);
    printOnShip_ = new QCheckBox(u"发货时打印"_s, whenBox);
    printOnShip_->setObjectName(u"printOnShip"_s);
    auto* saveWhen = makeButton(u"保存设置"_s, "savePrintWhenButton", whenBox);
    connect(saveWhen, &QPushButton::clicked, this, &StationSettingsForm::savePrintWhen);
    auto* whenLayout = new QVBoxLayout(whenBox);
    whenLayout->addWidget(printOnSave_);
    whenLayout->addWidget(printOnShip_);
    whenLayout->addWidget(saveWhen);

    auto* companyBox = new QGroupBox(u"公司信息设置"_s, page);
    shopName_ = field(u"shopName"_s, companyBox);
    shopPhone_ = field(u"shopPhone"_s, companyBox);
    // The service phrase may be 200 characters long; the other company fields keep the default of
    // 100.
    servicePhrase_ = field(u"servicePhrase"_s, companyBox, 200);
    programTitle_ = field(u"programTitle"_s, companyBox);
    auto* saveCompany = makeButton(u"设置"_s, "saveCompanyButton", companyBox);
    connect(saveCompany, &QPushButton::clicked, this, &StationSettingsForm::saveCompany);
    auto* companyLayout = new QFormLayout(companyBox);
    companyLayout->addRow(u"水站名称"_s, shopName_);
    companyLayout->addRow(u"联系电话"_s, shopPhone_);
    companyLayout->addRow(u"服务用语"_s, servicePhrase_);
    companyLayout->addRow(u"程序标题"_s, programTitle_);
    companyLayout->addRow(saveCompany);

    auto* grid = new QGridLayout(page);
    grid->addWidget(previewBox, 0, 0);
    grid->addWidget(receiptBox, 0, 1);
    grid->addWidget(whenBox, 1, 0);
    grid->addWidget(companyBox, 1, 1);
    grid->setRowStretch(2, 1);
    return page;
}

QWidget* StationSettingsForm::designPage()
{
    auto* page = new QWidget(this);
    // Each designer button captures its template file name by value, so one helper serves all
    // three sheets.
    auto designer = [this, page](const QString& text, const char* name, const QString& templateName) {
        auto* b = makeButton(text, name, page);
        connect(b, &QPushButton::clicked, this, [this, templateName] { print::openTemplateDesigner(this, templateName); });
        return b;
    };
    auto* sheets = new QGroupBox(u"小票设计"_s, page);
    auto* sheetsLayout = new QVBoxLayout(sheets);
    sheetsLayout->addWidget(designer(u"成批送水小票设计"_s, "batchNoteDesign", u"成批送水单.html"_s));
    sheetsLayout->addWidget(designer(u"成批发货小票设计"_s, "batchShippingDesign", u"成批发货送水单.html"_s));
    sheetsLayout->addWidget(designer(u"水票设计"_s, "ticketDesign", u"水票模板1.html"_s));

    auto* settlement = new QGroupBox(u"日结报表设计"_s, page);
    paperA4_ = radio(u"A4"_s, u"paperA4"_s, settlement);
    paper58_ = radio(u"POS58"_s, u"paper58"_s, settlement);
    auto* paperGroup = new QButtonGroup(settlement);
    paperGroup->addButton(paperA4_);
    paperGroup->addButton(paper58_);
    auto* choose = makeButton(u"选择"_s, "choosePaperButton", settlement);
    connect(choose, &QPushButton::clicked, this, &StationSettingsForm::chooseSettlementPaper);
    auto* report = makeButton(u"报表设计"_s, "settlementDesign", settlement);
    // The report designer opens the template for the paper chosen on screen at the click, whether
    // or not 选择 has saved that choice.
    connect(report, &QPushButton::clicked, this, [this] {
        print::openTemplateDesigner(this, paperA4_->isChecked() ? u"日结账报表.html"_s : u"日结账报表58.html"_s);
    });
    auto* settlementLayout = new QHBoxLayout(settlement);
    settlementLayout->addWidget(paperA4_);
    settlementLayout->addWidget(paper58_);
    settlementLayout->addWidget(choose);
    settlementLayout->addWidget(report);

    auto* custom = new QGroupBox(u"自定义小票设计"_s, page);
    style_ = new QComboBox(custom);
    style_->setObjectName(u"noteStyle"_s);
    style_->addItems({u"样式一"_s, u"样式二"_s, u"样式三"_s, u"样式四"_s, u"样式五"_s});
    auto* saveStyle = makeButton(u"保存样式选择"_s, "saveStyleButton", custom);
    connect(saveStyle, &QPushButton::clicked, this, &StationSettingsForm::saveStyle);
    auto* design = makeButton(u"销售小票设计"_s, "noteDesign", custom);
    connect(design, &QPushButton::clicked, this, &StationSettingsForm::designNoteStyle);
    auto* customLayout = new QFormLayout(custom);
    customLayout->addRow(u"多种样式欣赏和选择"_s, style_);
    auto* customButtons = new QHBoxLayout;
    customButtons->addWidget(saveStyle);
    customButtons->addWidget(design);
    customLayout->addRow(customButtons);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(sheets);
    layout->addWidget(settlement);
    layout->addWidget(custom);
    layout->addStretch();
    return page;
}

QWidget* StationSettingsForm::uploadPage()
{
    auto* page = new QWidget(this);
    auto* serverBox = new QGroupBox(u"总部服务器设置"_s, page);
    server_ = field(u"serverEdit"_s, serverBox);
    serverUser_ = field(u"serverUserEdit"_s, serverBox);
    serverPassword_ = field(u"serverPasswordEdit"_s, serverBox);
    serverPassword_->setEchoMode(QLineEdit::Password);
    database_ = field(u"databaseEdit"_s, serverBox);
    auto* test = makeButton(u"测试"_s, "testButton", serverBox);
    auto* save = makeButton(u"保存"_s, "saveServerButton", serverBox);
    connect(test, &QPushButton::clicked, this, &StationSettingsForm::testServer);
    connect(save, &QPushButton::clicked, this, &StationSettingsForm::saveServer);
    auto* serverLayout = new QFormLayout(serverBox);
    serverLayout->addRow(u"服务器计算机或IP地址："_s, server_);
    serverLayout->addRow(u"sqlserver2000用户名："_s, serverUser_);
    serverLayout->addRow(u"sqlserver2000密码："_s, serverPassword_);
    serverLayout->addRow(u"数据库名："_s, database_);
    auto* serverButtons = new QHBoxLayout;
    serverButtons->addStretch();
    serverButtons->addWidget(test);
    serverButtons->addWidget(save);
    serverLayout->addRow(serverButtons);

    auto* loginBox = new QGroupBox(u"门店登陆"_s, page);
    branchUser_ = field(u"branchUserEdit"_s, loginBox);
    branchPassword_ = field(u"branchPasswordEdit"_s, loginBox);
    branchPassword_->setEchoMode(QLineEdit::Password);
    // The branch label is filled only by a successful login and emptied by each load.
    branch_ = new QLabel(loginBox);
    branch_->setObjectName(u"branchLabel"_s);
    auto* login = makeButton(u"登陆"_s, "branchLoginButton", loginBox);
    connect(login, &QPushButton::clicked, this, &StationSettingsForm::branchLogin);
    auto* loginLayout = new QFormLayout(loginBox);
    loginLayout->addRow(u"用户名："_s, branchUser_);
    loginLayout->addRow(u"密码："_s, branchPassword_);
    loginLayout->addRow(u"门店："_s, branch_);
    loginLayout->addRow(login);

    upload_ = new QCheckBox(u"启用上传功能"_s, page);
    upload_->setObjectName(u"uploadEnabled"_s);
    // Toggling saves at once. load() raises loading_ while it fills the box so that filling does
    // not write the value back.
    connect(upload_, &QCheckBox::toggled, this, &StationSettingsForm::uploadToggled);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(serverBox);
    layout->addWidget(loginBox);
    layout->addWidget(upload_);
    layout->addStretch();
    return page;
}

QWidget* StationSettingsForm::otherPage()
{
    auto* page = new QWidget(this);
    auto* cleanBox = new QGroupBox(u"录音文件清除"_s, page);
    days_ = new QSpinBox(cleanBox);
    days_->setObjectName(u"cleanDays"_s);
    // The day count starts at 90 when the form is built, and load() never sets it, so a chosen
    // value stays for the life of the form.
    days_->setRange(1, 36500);
    days_->setValue(90);
    auto* start = makeButton(u"开始"_s, "cleanButton", cleanBox);
    connect(start, &QPushButton::clicked, this, &StationSettingsForm::cleanRecordings);
    auto* cleanLayout = new QHBoxLayout(cleanBox);
    cleanLayout->addWidget(new QLabel(u"清除"_s, cleanBox));
    cleanLayout->addWidget(days_);
    cleanLayout->addWidget(new QLabel(u"天以前的录音文件"_s, cleanBox));
    cleanLayout->addWidget(start);
    cleanLayout->addStretch();

    auto* gainBox = new QGroupBox(u"Q型接收盒LINE增益"_s, page);
    gain_ = new QComboBox(gainBox);
    gain_->setObjectName(u"qGain"_s);
    gain_->addItems({u"2"_s, u"4"_s, u"5"_s});
    auto* gainOk = makeButton(u"确定"_s, "gainOkButton", gainBox);
    connect(gainOk, &QPushButton::clicked, this, &StationSettingsForm::saveGain);
    auto* gainLayout = new QHBoxLayout(gainBox);
    gainLayout->addWidget(gain_);
    gainLayout->addWidget(gainOk);
    gainLayout->addStretch();

    warn_ = radio(u"提示"_s, u"stockWarn"_s, page);
    noWarn_ = radio(u"不提示"_s, u"stockNoWarn"_s, page);
    loadLast_ = radio(u"是"_s, u"loadLastYes"_s, page);
    noLoadLast_ = radio(u"否"_s, u"loadLastNo"_s, page);
    shipStep_ = radio(u"需要发货功能"_s, u"shippingNeeded"_s, page);
    noShipStep_ = radio(u"不需要发货功能，直接就是发货状态"_s, u"shippingNotNeeded"_s, page);
    auto* warnBox = choiceGroup(u"库存提示功能"_s, {warn_, noWarn_}, page);
    auto* loadBox = choiceGroup(u"老客户订水时自动加载上次订水内容为本次订水"_s, {loadLast_, noLoadLast_}, page);
    auto* shipBox = choiceGroup(u"是否需要发货功能"_s, {shipStep_, noShipStep_}, page);

    auto* ok = makeButton(u"确定"_s, "otherOkButton", page);
    auto* cancel = makeButton(u"取消"_s, "otherCancelButton", page);
    connect(ok, &QPushButton::clicked, this, &StationSettingsForm::saveOthers);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout(page);
    grid->addWidget(cleanBox, 0, 0, 1, 2);
    grid->addWidget(gainBox, 1, 0);
    grid->addWidget(warnBox, 1, 1);
    grid->addWidget(loadBox, 2, 0);
    grid->addWidget(shipBox, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    return page;
}

void StationSettingsForm::load()
{
    // loading_ stays true while widgets are filled, which keeps uploadToggled from saving the
    // value it is being given.
    loading_ = true;
    const Session& s = Session::current();
    const BusinessSwitches& b = s.business;
    // A stored mode none of the three presets no choice; saving then asks for one.
    for (QRadioButton* r : {byProduct_, byRegion_, byType_}) {
        // An auto-exclusive radio button cannot be unchecked directly, so exclusivity is switched
        // off, the button is cleared, and exclusivity is switched back on, leaving all three
        // empty.
        r->setAutoExclusive(false);
        r->setChecked(false);
        r->setAutoExclusive(true);
    }
    // Only the three exact stored words select a choice. Any other word leaves none checked, and
    // saveBasics then sends an empty mode.
    if (b.commissionMode == u"产品"_s)
        byProduct_->setChecked(true);
    else if (b.commissionMode == u"客户地区"_s)
        byRegion_->setChecked(true);
    else if (b.commissionMode == u"客户类型"_s)
        byType_->setChecked(true);
    salesmanRate_->setText(b.salesmanCommission.toString());
    (b.ticketRecycling == u"是"_s ? recycleYes_ : recycleNo_)->setChecked(true);
    (b.extraBuckets == u"是"_s ? extraYes_ : extraNo_)->setChecked(true);

    const settings::StationSettings& st = s.station;
    (st.printPreview == u"不预览"_s ? noPreview_ : preview_)->setChecked(true);
    showComboText(singleMethod_, st.singlePrintMethod);
    printOnSave_->setChecked(st.printOnSave == u"是"_s);
    printOnShip_->setChecked(st.printOnShip == u"是"_s);
    shopName_->setText(shown(st.shopName));
    shopPhone_->setText(shown(st.shopPhone));
    servicePhrase_->setText(shown(st.servicePhrase));
    // The program title is shown as stored, without the "default" filter applied to the other
    // company fields.
    programTitle_->setText(st.programName);
    (st.settlementPaper == u"A4"_s ? paperA4_ : paper58_)->setChecked(true);
    // A stored style missing from the list falls back to the first entry.
    const int style = style_->findText(st.noteTemplateStyle);
    style_->setCurrentIndex(style < 0 ? 0 : style);

    const QString folder = s.stationFolder;
    server_->setText(shown(settings::get(folder, settings::HqServer)));
    database_->setText(shown(settings::get(folder, settings::HqDatabase)));
    serverUser_->setText(shown(settings::get(folder, settings::HqUser)));
    // Passwords are read through getPacked and shown as returned, without shown().
    serverPassword_->setText(settings::getPacked(folder, settings::HqPassword));
    branchUser_->setText(shown(settings::get(folder, settings::BranchUser)));
    branchPassword_->setText(settings::getPacked(folder, settings::BranchPassword));
    // The branch name is only known after a login from this form, so each load empties it.
    branch_->clear();
    upload_->setChecked(settings::get(folder, settings::UploadEnabled) == u"是"_s);

    showComboText(gain_, st.qLineGain);
    (st.stockWarning == u"不提示"_s ? noWarn_ : warn_)->setChecked(true);
    (st.loadLastOrder == u"是"_s ? loadLast_ : noLoadLast_)->setChecked(true);
    (b.shippingStep == u"不需要"_s ? noShipStep_ : shipStep_)->setChecked(true);
    // Every load opens on the first page, and the form is then marked saved so the loaded values
    // do not count as edits.
    pages_->setCurrentIndex(0);
    loading_ = false;
    markSaved(this);
}

void StationSettingsForm::saveBasics()
{
    BasicSettings in;
    // The mode is the stored word for the checked choice, or empty when none is checked.
    in.commissionMode = byProduct_->isChecked() ? u"产品"_s
                        : byRegion_->isChecked() ? u"客户地区"_s
                        : byType_->isChecked()   ? u"客户类型"_s
                                                 : QString();
    in.salesmanCommission = salesmanRate_->text();
    in.ticketRecycling = recycleYes_->isChecked();
    in.extraBuckets = extraYes_->isChecked();
    // On failure the message is shown and nothing else happens; the caption update, the saved mark
    // and the message follow only success.
    if (!report(saveBasicSettings(db_, in)))
        return;
    // The caption follows the program title only here (or at the next start).
    if (auto* w = qobject_cast<shell::MainWindow*>(parentWidget() ? parentWidget()->window() : nullptr))
        w->setWindowTitle(shell::MainWindow::captionFor(Session::current().station.programName));
    markSaved(this);
    Prompter::instance().inform(QString::fromUtf8(kSettingsSaved));
}

void StationSettingsForm::savePreview()
{
    // Each print setting is saved by its own button as the word the choice stands for, here 预览 or
    // 不预览.
    report(saveSetting(Session::current().stationFolder, settings::PrintPreview,
                       preview_->isChecked() ? u"预览"_s : u"不预览"_s),
           QString::fromUtf8(kSettingsSaved));
}

void StationSettingsForm::saveSinglePrint()
{
    report(saveSetting(Session::current().stationFolder, settings::SinglePrintMethod, singleMethod_->currentText()),
           QString::fromUtf8(kSettingsSaved));
}

void StationSettingsForm::savePrintWhen()
{
    report(saveSettings(Session::current().stationFolder,
                        {{settings::PrintOnSave, printOnSave_->isChecked() ? u"是"_s : u"否"_s},
                         {settings::PrintOnShip, printOnShip_->isChecked() ? u"是"_s : u"否"_s}}),
           QString::fromUtf8(kSettingsSaved));
}

void StationSettingsForm::saveCompany()
{
    // Only success marks the form saved. Unlike the other print buttons, no message follows a
    // success.
    if (report(saveSettings(Session::current().stationFolder, {{settings::ShopName, shopName_->text().trimmed()},
                                                           {settings::ShopPhone, shopPhone_->text().trimmed()},
                                                           {settings::ServicePhrase, servicePhrase_->text().trimmed()},
                                                           {settings::ProgramName, programTitle_->text().trimmed()}})))
        markSaved(this);
}

void StationSettingsForm::chooseSettlementPaper()
{
    report(saveSetting(Session::current().stationFolder, settings::SettlementPaper,
                       paperA4_->isChecked() ? u"A4"_s : u"POS58"_s),
           QString::fromUtf8(kSettingsSaved));
}

void StationSettingsForm::saveStyle()
{
    report(saveSetting(Session::current().stationFolder, settings::NoteTemplateStyle, style_->currentText()),
           u"保存完毕"_s);
}

void StationSettingsForm::designNoteStyle()
{
    // The notice is shown before the designer opens.
    Prompter::instance().inform(
        u"每个客户购买后，我们都免费给客户设计一款小票，请做好备份，第2次设计，就是付费调整小票了"_s);
    // The file follows the combo position: the first style uses 自定义送水单.html, and the third gives n
    // = 3 and 自定义送水单3.html.
    const int n = style_->currentIndex() + 1;
    print::openTemplateDesigner(this, n <= 1 ? u"自定义送水单.html"_s : u"自定义送水单%1.html"_s.arg(n));
}

void StationSettingsForm::saveServer()
{
    const QString folder = Session::current().stationFolder;
    // Server, database and user are saved first, and the password only after they succeed. A
    // failure in setPacked therefore leaves those three already saved and the form not marked
    // saved.
    const Status s = saveSettings(folder, {{settings::HqServer, server_->text().trimmed()},
                                           {settings::HqDatabase, database_->text().trimmed()},
                                           {settings::HqUser, serverUser_->text().trimmed()}});
    if (!report(s))
        return;
    QString error;
    if (!settings::setPacked(folder, settings::HqPassword, serverPassword_->text(), &error)) {
        Prompter::instance().warn(u"设置保存失败："_s + error);
        return;
    }
    markSaved(this);
    Prompter::instance().inform(u"数据库保存成功！！"_s);
}

HeadOfficeFields StationSettingsForm::typedServer() const
{
    // The password is taken as typed; the other fields are trimmed.
    return {server_->text().trimmed(), database_->text().trimmed(), serverUser_->text().trimmed(),
            serverPassword_->text()};
}

void StationSettingsForm::testServer()
{
    // Only success or failure is shown; the message of a failed Status is not.
    const Status s = testHeadOffice(typedServer());
    if (s)
        Prompter::instance().inform(u"连接成功！！"_s);
    else
        Prompter::instance().warn(u"连接失败"_s);
}

void StationSettingsForm::branchLogin()
{
    // The login first tests the connection, with its message.
    if (!testHeadOffice(typedServer())) {
        Prompter::instance().warn(u"连接失败"_s);
        return;
    }
    Prompter::instance().inform(u"连接成功！！"_s);
    // typedServer is read again here, so the login uses the values on screen at the click, just
    // like the test before it.
    const BranchLogin r = loginBranch(typedServer(), branchUser_->text().trimmed(), branchPassword_->text());
    if (!r.status) {
        Prompter::instance().warn(r.status.message);
        return;
    }
    // The branch name shows as soon as the login succeeds, even if saving the login then fails.
    branch_->setText(r.branch);
    const QString folder = Session::current().stationFolder;
    QString error;
    // The || stops at the first failure, so a failed user save skips the password save, and error
    // holds the first reason.
    if (!settings::set(folder, settings::BranchUser, branchUser_->text().trimmed(), &error) ||
        !settings::setPacked(folder, settings::BranchPassword, branchPassword_->text(), &error)) {
        Prompter::instance().warn(u"设置保存失败："_s + error);
        return;
    }
    Prompter::instance().inform(u"登陆成功！！"_s);
}

void StationSettingsForm::uploadToggled(bool on)
{
    // This guard skips the save while load() sets the box.
    if (loading_)
        return;
    report(saveSetting(Session::current().stationFolder, settings::UploadEnabled, on ? u"是"_s : u"否"_s));
}

void StationSettingsForm::cleanRecordings()
{
    // Recordings older than the chosen number of days before Clock's current time are removed, and
    // the number deleted is reported.
    const Cleaned c = maintenance::cleanRecordings(Session::current().stationFolder, days_->value(),
                                                   Clock::instance().now());
    if (report(c.status))
        Prompter::instance().inform(u"共删除"_s + QString::number(c.count) + u"条记录"_s);
}

void StationSettingsForm::saveGain()
{
    const QString gain = gain_->currentText();
    // Choosing the gain that is already stored does nothing, not even a message.
    if (gain == Session::current().station.qLineGain)
        return;
    report(saveSetting(Session::current().stationFolder, settings::QLineGain, gain),
           u"修改Q型来电接收盒线路增益，重新启动软件后生效"_s);
}

void StationSettingsForm::saveOthers()
{
    // The three checks are passed as plain booleans; saveOtherSettings writes them to both the
    // database and the station folder.
    report(saveOtherSettings(db_, Session::current().stationFolder, warn_->isChecked(), loadLast_->isChecked(),
                             shipStep_->isChecked()),
           QString::fromUtf8(kSettingsSaved));
}

// ---- work mode

WorkModeForm::WorkModeForm(const QString& stationFolder, QWidget* parent) : QDialog(parent), folder_(stationFolder)
{
    setObjectName(u"TFgongzuo_moshi"_s);
    setWindowTitle(u"工作模式"_s);
    server_ = radio(u"单机或服务器"_s, u"serverMode"_s, this);
    workstation_ = radio(u"工作站"_s, u"workstationMode"_s, this);
    auto* modeBox = choiceGroup(u"工作模式"_s, {server_, workstation_}, this);

    auto* pathBox = new QGroupBox(u"请输入服务器名和共享目录名"_s, this);
    path_ = field(u"folderEdit"_s, pathBox, 255);
    auto* hint = new QLabel(u"注意：如果服务器名是server，共享目录\n是禾沐纯净水配送管理系统，这里就写成\n"
                            u"\\\\server\\禾沐纯净水配送管理系统"_s,
                            pathBox);
    auto* pathLayout = new QVBoxLayout(pathBox);
    pathLayout->addWidget(hint);
    pathLayout->addWidget(path_);

    // Stations with several desks may keep their database on a PostgreSQL server instead.
    auto* dbBox = new QGroupBox(u"数据库"_s, this);
    dbFile_ = radio(u"本机或共享目录中的数据库文件"_s, u"dbFile"_s, dbBox);
    dbServer_ = radio(u"PostgreSQL 数据库服务器"_s, u"dbServer"_s, dbBox);
    auto* dbKinds = new QButtonGroup(dbBox);
    dbKinds->addButton(dbFile_);
    dbKinds->addButton(dbServer_);
    dbHost_ = field(u"dbHost"_s, dbBox, 255);
    // The port allows five characters, and typedServer turns text that does not parse into 0.
    dbPort_ = field(u"dbPort"_s, dbBox, 5);
    dbName_ = field(u"dbName"_s, dbBox, 63);
    dbUser_ = field(u"dbUser"_s, dbBox, 63);
    dbPassword_ = field(u"dbPassword"_s, dbBox, 100);
    dbPassword_->setEchoMode(QLineEdit::Password);
    auto* test = makeButton(u"测试连接"_s, "testButton", dbBox);
    auto* dbLayout = new QGridLayout(dbBox);
    dbLayout->addWidget(dbFile_, 0, 0, 1, 2);
    dbLayout->addWidget(dbServer_, 0, 2, 1, 2);
    dbLayout->addWidget(new QLabel(u"服务器"_s, dbBox), 1, 0);
    dbLayout->addWidget(dbHost_, 1, 1);
    dbLayout->addWidget(new QLabel(u"端口"_s, dbBox), 1, 2);
    dbLayout->addWidget(dbPort_, 1, 3);
    dbLayout->addWidget(new QLabel(u"数据库名"_s, dbBox), 2, 0);
    dbLayout->addWidget(dbName_, 2, 1);
    dbLayout->addWidget(test, 2, 3);
    dbLayout->addWidget(new QLabel(u"用户名"_s, dbBox), 3, 0);
    dbLayout->addWidget(dbUser_, 3, 1);
    dbLayout->addWidget(new QLabel(u"密码"_s, dbBox), 3, 2);
    dbLayout->addWidget(dbPassword_, 3, 3);
    // The server fields and the test button follow the server radio's toggled signal, so they are
    // enabled only while it is checked.
    for (QWidget* w : std::initializer_list<QWidget*>{dbHost_, dbPort_, dbName_, dbUser_, dbPassword_, test})
        connect(dbServer_, &QRadioButton::toggled, w, &QWidget::setEnabled);
    // The test uses the values on screen, whether or not they have been saved.
    connect(test, &QPushButton::clicked, this, [this] { report(testStationDatabase(typedServer()), u"连接成功！！"_s); });

    auto* notes = new QPlainTextEdit(this);
    notes->setObjectName(u"notesText"_s);
    notes->setReadOnly(true);
    notes->setPlainText(
        u"注意事项\n"
        u"1. 一个网络中只能有一台服务器。\n"
        u"2. 在服务器上把本软件的数据目录设为共享；共享名以“$”结尾时，其他用户在网上邻居中看不到它，但工作站仍可使用。\n"
        u"3. 其他每台电脑都设置为“工作站”，填写服务器的计算机名和共享名。\n"
        u"4. 服务器设置好以后，不要再更改它的计算机名和网络设置；更换服务器后，每台工作站都要重新设置。\n"
        u"5. 工作站必须能在网络中看到服务器。\n"
        u"6. 新的工作模式在下次启动程序时生效。"_s);

    auto* save = makeButton(u"保存"_s, "saveButton", this);
    auto* cancel = makeButton(u"取消"_s, "cancelButton", this);
    connect(save, &QPushButton::clicked, this, &WorkModeForm::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The path is editable only in workstation mode. load() also sets it directly, because
    // checking a radio button that is already checked emits no toggled signal.
    connect(workstation_, &QRadioButton::toggled, path_, &QLineEdit::setEnabled);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(modeBox);
    layout->addWidget(pathBox);
    layout->addWidget(dbBox);
    layout->addWidget(notes, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(560, 640);
    askBeforeDiscarding(this);
}

station::ServerSettings WorkModeForm::typedServer() const
{
    station::ServerSettings s;
    s.host = dbHost_->text().trimmed();
    bool ok = false;
    // toInt's ok flag decides the value, so text that is not a whole number, such as "abc", gives
    // port 0.
    s.port = dbPort_->text().trimmed().toInt(&ok);
    if (!ok)
        s.port = 0;
    s.database = dbName_->text().trimmed();
    s.user = dbUser_->text().trimmed();
    s.password = dbPassword_->text();
    return s;
}

void WorkModeForm::showEvent(QShowEvent* e)
{
    if (!e->spontaneous())
        load();
    QDialog::showEvent(e);
}

void WorkModeForm::load()
{
    const QString mode = settings::get(folder_, settings::WorkMode);
    // An empty stored mode counts as server mode.
    const bool server = mode.isEmpty() || mode == QString::fromUtf8(settings::kServerMode);
    (server ? server_ : workstation_)->setChecked(true);
    path_->setEnabled(!server);
    const QString stored = shown(settings::get(folder_, settings::WorkFolder));
    // With no stored folder, the field starts with an example share path that the clerk can edit.
    path_->setText(stored.isEmpty() ? u"\\\\server\\禾沐纯净水配送管理系统$"_s : stored);
    const bool onServer = station::usesServer(folder_);
    (onServer ? dbServer_ : dbFile_)->setChecked(true);
    const station::ServerSettings db = station::serverSettings(folder_);
    dbHost_->setText(db.host);
    dbPort_->setText(QString::number(db.port));
    dbName_->setText(db.database);
    dbUser_->setText(db.user);
    dbPassword_->setText(db.password);
    // The fields are enabled by hand for the same reason as the path: checking a radio button that
    // is already checked emits no toggled signal.
    for (QWidget* w : std::initializer_list<QWidget*>{dbHost_, dbPort_, dbName_, dbUser_, dbPassword_,
                                                      findChild<QPushButton*>(u"testButton"_s)})
        w->setEnabled(onServer);
    markSaved(this);
}

void WorkModeForm::save()
{
    // The database choice is saved before the work mode. A failure there stops before the work
    // mode is touched, and the form stays unsaved.
    if (!report(saveStationDatabase(folder_, dbServer_->isChecked(), typedServer())))
        return;
    if (report(saveWorkMode(folder_, workstation_->isChecked(), path_->text().trimmed()), u"更改成功！！"_s))
        markSaved(this);
}

}  // namespace wd::maintenance
