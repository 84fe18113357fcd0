#include "orders/manualorderform.h"

#include <QCheckBox>
#include <QComboBox>

using namespace Qt::StringLiterals;

namespace wd::orders {

namespace {
// The payment kind and the SMS box carry over from one opening of the form to the next.
QString& lastPaymentKind()
{
    static QString k = QString::fromUtf8(kCash);
    return k;
}
bool& lastSmsTick()
{
    static bool b = false;
    return b;
}
}  // namespace

FormVariant ManualOrderForm::manualVariant() { return FormVariant{}; }

ManualOrderForm::ManualOrderForm(QSqlDatabase db, QWidget* parent) : OrderEntryForm(std::move(db), manualVariant(), parent)
{
    setObjectName(u"Txiaoshou"_s);
    if (paymentKind_->findText(lastPaymentKind()) >= 0)
        paymentKind_->setCurrentIndex(paymentKind_->findText(lastPaymentKind()));
    smsWorker_->setChecked(lastSmsTick());
}

void ManualOrderForm::done(int result)
{
    lastPaymentKind() = paymentKind_->currentText();
    lastSmsTick() = smsWorker_->isChecked();
    OrderEntryForm::done(result);
}

}  // namespace wd::orders
