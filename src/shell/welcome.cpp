/*
 * Builds a frameless, stay-on-top splash widget. It shows main.jpg from the station folder, or a
 * styled panel with a minimum size when that file is missing or fails to load. Below the picture
 * or panel are a large bold title and a company label. Both are filled only for the brand that
 * showsLabels accepts.
 */
#include "shell/welcome.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace wd::shell {

WelcomeWindow::WelcomeWindow(const QString& stationFolder, const QString& brandWord, const QString& companyName,
                   QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(u"Twelcome"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    picture_ = new QLabel(this);
    picture_->setObjectName(u"picture"_s);
    picture_->setAlignment(Qt::AlignCenter);
    const QString jpg = QDir(stationFolder).filePath(u"main.jpg"_s);
    QPixmap pixmap;
    // plain is true both when the file is absent and when it exists but cannot be loaded.
    const bool plain = !(QFileInfo::exists(jpg) && pixmap.load(jpg));
    if (plain) {
        picture_->hide();
        setMinimumSize(420, 220);
        setStyleSheet(u"#Twelcome { background: #e8f2fb; border: 1px solid #6a8caf; }"_s);
        // A plain QWidget paints its style-sheet background only with this attribute set.
        setAttribute(Qt::WA_StyledBackground);
        layout->addStretch(1);
    } else {
        picture_->setPixmap(pixmap);
        // The picture takes the stretch, so the labels sit below it at their natural height.
        layout->addWidget(picture_, 1);
    }

    title_ = new QLabel(this);
    title_->setObjectName(u"titleLabel"_s);
    company_ = new QLabel(this);
    company_->setObjectName(u"companyLabel"_s);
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
    // In the plain panel, the two stretches centre the labels vertically. With a picture, only a
    // fixed gap follows the labels.
    if (plain)
        layout->addStretch(1);
    else
        layout->addSpacing(12);
    // Sizes the window to its contents, so a loaded picture sets the splash size.
    adjustSize();
}

QString WelcomeWindow::titleText(const QString& brandWord) { return brandWord + u"vavidor2012 "_s; }

// Only the station's own default brand shows the splash texts; any other brand keeps them blank.
bool WelcomeWindow::showsLabels(const QString& brandWord) { return brandWord == u"禾沐"_s; }

}  // namespace wd::shell
