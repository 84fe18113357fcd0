#include "shell/welcome.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace wd::shell {

Twelcome::Twelcome(const QString& stationFolder, const QString& brandWord, const QString& companyName,
                   QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("Twelcome"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setAlignment(Qt::AlignCenter);
    const QString jpg = QDir(stationFolder).filePath(QStringLiteral("main.jpg"));
    QPixmap pixmap;
    const bool plain = !(QFileInfo::exists(jpg) && pixmap.load(jpg));
    if (plain) {
        picture_->hide();
        setMinimumSize(420, 220);
        setStyleSheet(QStringLiteral("#Twelcome { background: #e8f2fb; border: 1px solid #6a8caf; }"));
        setAttribute(Qt::WA_StyledBackground);
        layout->addStretch(1);
    } else {
        picture_->setPixmap(pixmap);
        layout->addWidget(picture_, 1);
    }

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("titleLabel"));
    company_ = new QLabel(this);
    company_->setObjectName(QStringLiteral("companyLabel"));
    for (QLabel* l : {title_, company_}) {
        l->setAlignment(Qt::AlignCenter);
        layout->addWidget(l);
    }
    QFont big = title_->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title_->setFont(big);
    if (showsLabels(brandWord)) {
        title_->setText(titleText(brandWord));
        company_->setText(companyName);
    }
    if (plain)
        layout->addStretch(1);
    else
        layout->addSpacing(12);
    adjustSize();
}

QString Twelcome::titleText(const QString& brandWord) { return brandWord + QStringLiteral("vavidor2012 "); }

// Only the station's own default brand shows the splash texts; any other brand keeps them blank.
bool Twelcome::showsLabels(const QString& brandWord) { return brandWord == QStringLiteral("禾沐"); }

}  // namespace wd::shell
