/*
 * Builds the About dialog. lines() collects text from the current session's station details, and
 * the constructor stacks an optional picture, one selectable label per line and an OK button.
 */
#include "shell/about.h"

#include "data/session.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::shell {

// Reads Session::current() on each call, so the lines reflect the session as it is when the dialog
// is built.
QStringList AboutDialog::lines()
{
    const Session& s = Session::current();
    const auto& st = s.station;
    QStringList l;
    if (s.brandWord == u"禾沐"_s) {
        l << st.companyName;
    } else {
        l << s.brandWord + u"revodezov2011"_s << st.companyName
          << u"软件服务电话："_s + st.companyPhone;
        // Optional contact fields are skipped when empty, so no label shows a prefix with nothing
        // after it.
        if (!st.companyQQ.isEmpty())
            l << u"服务QQ："_s + st.companyQQ;
        if (!st.companyEmail.isEmpty())
            l << u"EMAIL："_s + st.companyEmail;
        if (!st.companySite.isEmpty())
            l << u"网站："_s + st.companySite;
    }
    // The version line is added in both branches, so it always comes last.
    l << u"版本号：2013.02.27.18.00"_s;
    return l;
}

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(u"TAbout"_s);
    setWindowTitle(u"关于"_s);
    auto* layout = new QVBoxLayout(this);
    const QString jpg = QDir(Session::current().stationFolder).filePath(u"about.jpg"_s);
    QPixmap pixmap;
    // A missing or unreadable about.jpg only leaves the picture out; the dialog still opens.
    if (QFileInfo::exists(jpg) && pixmap.load(jpg)) {
        auto* picture = new QLabel(this);
        picture->setObjectName(u"aboutPicture"_s);
        picture->setPixmap(pixmap);
        layout->addWidget(picture);
    }
    int n = 0;
    for (const QString& line : lines()) {
        auto* label = new QLabel(line, this);
        // Names run aboutLine0, aboutLine1, … in display order.
        label->setObjectName(u"aboutLine%1"_s.arg(n++));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    box->button(QDialogButtonBox::Ok)->setText(u"确定"_s);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(box);
}

}  // namespace wd::shell
