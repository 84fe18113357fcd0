#include "orders/ordereditform.h"

#include "data/clock.h"
#include "data/dates.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QGridLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace wd::orders {

using namespace Qt::StringLiterals;

namespace {

void showText(QComboBox* box, const QString& text)
{
    int i = box->findText(text);
    if (i < 0 && !text.isEmpty()) {
        box->addItem(text);
        i = box->count() - 1;
    }
    if (i >= 0)
        box->setCurrentIndex(i);
    if (box->isEditable())
        box->setEditText(text);
}

}  // namespace

FormVariant OrderEditForm::editVariant()
{
    FormVariant v;
    v.rules.failurePrefix = QString::fromUtf8(kEditFailed);
    return v;
}

OrderEditForm::OrderEditForm(QSqlDatabase db, const QString& orderNumber, QWidget* parent)
    : OrderEntryForm(db, editVariant(), parent), service_(db)
{
    setObjectName(u"Tfdingdan_xiugai"_s);
    setWindowTitle(u"修改订水信息"_s);

    oldKind_ = new QLabel(this);
    oldKind_->setObjectName(u"oldKindLabel"_s);
    orderNumber_ = new QLabel(this);
    orderNumber_->setObjectName(u"orderNumberLabel"_s);
    // Under the customer's fields, beside what the clerk changes.
    if (auto* fields = qobject_cast<QGridLayout*>(customerNumber_->parentWidget()->layout())) {
        const int row = fields->rowCount();
        fields->addWidget(new QLabel(u"原收款方式"_s, this), row, 0);
        fields->addWidget(oldKind_, row, 1);
        fields->addWidget(new QLabel(u"订单编号"_s, this), row, 3);
        fields->addWidget(orderNumber_, row, 4);
    }
    fitSmallScreen();

    // The save of this window replaces the order instead of adding one.
    disconnect(saveButton_, &QPushButton::clicked, this, nullptr);
    connect(saveButton_, &QPushButton::clicked, this, &OrderEditForm::saveEdit);
    // An edited order prints as the shipping form's note, not in the order forms' style.
    disconnect(print_, &QPushButton::clicked, this, nullptr);
    connect(print_, &QPushButton::clicked, this, &OrderEditForm::printNote);
    print_->setEnabled(true);
    // An old order is shown as it was, not refilled with the customer's last order.
    loadLast_->setChecked(false);
    guarded([&] { loadOrder(orderNumber); });
}

bool OrderEditForm::openFor(QSqlDatabase db, const QString& orderNumber, QWidget* parent)
{
    if (orderNumber.isEmpty()) {
        Prompter::instance().warn(u"请先选择订水单据！！"_s);
        return false;
    }
    OrderEditForm form(db, orderNumber, parent);
    if (!form.loaded()) {
        Prompter::instance().warn(u"没有找到该订单，可能已被删除！！"_s);
        return false;
    }
    form.exec();
    return true;
}

void OrderEditForm::loadOrder(const QString& orderNumber)
{
    order_ = service_.read(orderNumber);
    if (!order_)
        return;
    const EditedOrder& o = *order_;
    if (o.customerId > 0)
        loadCustomerById(o.customerId);
    else
        goNewCustomer();
    // The old kind prices the basket, and the basket takes the old lines as they were stored.
    setPaymentKindShown(o.paymentKind);
    service_.fillBasket(entry().basketKey(), o);
    refreshBasket();
    showText(worker_, o.worker);
    showText(address_, o.address);
    // The warehouse the order was taken from, so that an unchanged order moves no stock.
    if (warehouse_->findText(o.warehouse) >= 0)
        warehouse_->setCurrentIndex(warehouse_->findText(o.warehouse));
    deliveryRemark_->setText(o.deliveryRemark);
    oldKind_->setText(o.paymentKind);
    orderNumber_->setText(o.orderNumber);
}

void OrderEditForm::saveEdit()
{
    if (!order_)
        return;
    saveTried_ = true;
    try {
        if (service_.daySettled(*order_) && !Prompter::instance().confirm(QString::fromUtf8(kSettledDayQuestion)))
            return;
    } catch (const SqlError& e) {
        Prompter::instance().warn(QString::fromUtf8(kEditFailed) + e.text());
        return;
    }
    const OrderInput in = gatherInput();
    if (!entry().customerId())
        newCustomer_->setChecked(true);
    EditResult r;
    try {
        r = service_.save(entry(), *order_, in);
    } catch (const SqlError& e) {
        r.status = Status::failure(QString::fromUtf8(kEditFailed) + e.text());
    }
    if (r.checksPassed)
        Navigator::instance().notifyOrdersChanged();
    if (!r.status) {
        // The form and its basket stay as they were, so the clerk can try again.
        Prompter::instance().warn(r.status.message);
        return;
    }
    for (const QString& notice : std::as_const(r.notices))
        Prompter::instance().inform(notice);
    Prompter::instance().inform(r.status.message);
    if (in.appointment && r.orderDate != Clock::instance().today())
        Prompter::instance().inform(u"由于预约日期不是今天，此订水记录要在"_s + dates::isoDate(r.orderDate)
                                    + u"发货记录上才能看到，或者在预约记录上可以查询到。"_s);
    accept();
}

void OrderEditForm::printNote()
{
    if (!order_)
        return;
    guarded([&] {
        print::FormNote note = deliveryNote();
        note.savedOrderNumber = order_->orderNumber;
        print::printEditNote(entry().db(), note, this);
    });
}

void OrderEditForm::done(int result)
{
    if (saveTried_ && order_)
        Navigator::instance().notifyOrderEditClosed(phone_->text().trimmed(), order_->orderTime);
    OrderEntryForm::done(result);
}

}  // namespace wd::orders
