#pragma once
// "关于": the about box.

#include <QDialog>

namespace wd::shell {

class AboutDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);
    // The text lines the box shows for the session's brand and settings.
    static QStringList lines();
};

}  // namespace wd::shell
