#include "shell/about.h"

#include "data/session.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace wd::shell {

QStringList TAbout::lines()
{
    const Session& s = Session::current();
    const auto& st = s.station;
    QStringList l;
    if (s.brandWord == QStringLiteral("禾沐")) {
        l << st.companyName;
    } else {
        l << s.brandWord + QStringLiteral("revodezov2011") << st.companyName
          << QStringLiteral("软件服务电话：") + st.companyPhone;
        if (!st.companyQQ.isEmpty())
            l << QStringLiteral("服务QQ：") + st.companyQQ;
        if (!st.companyEmail.isEmpty())
            l << QStringLiteral("EMAIL：") + st.companyEmail;
        if (!st.companySite.isEmpty())
            l << QStringLiteral("网站：") + st.companySite;
    }
    l << QStringLiteral("版本号：2013.02.27.18.00");
    return l;
}

TAbout::TAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAbout"));
    setWindowTitle(QStringLiteral("关于"));
    auto* layout = new QVBoxLayout(this);
    const QString jpg = QDir(Session::current().stationFolder).filePath(QStringLiteral("about.jpg"));
    QPixmap pixmap;
    if (QFileInfo::exists(jpg) && pixmap.load(jpg)) {
        auto* picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("aboutPicture"));
        picture->setPixmap(pixmap);
        layout->addWidget(picture);
    }
    int n = 0;
    for (const QString& line : lines()) {
        auto* label = new QLabel(line, this);
        label->setObjectName(QStringLiteral("aboutLine%1").arg(n++));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(label);
    }
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    box->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(box);
}

}  // namespace wd::shell
