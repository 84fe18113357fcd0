#pragma once
// The splash screen shown while the login form is prepared.

#include <QWidget>

class QLabel;

namespace wd::shell {

class WelcomeWindow : public QWidget {
    Q_OBJECT
public:
    // Shows "main.jpg" of the station folder when present, a plain panel otherwise.
    WelcomeWindow(const QString& stationFolder, const QString& brandWord, const QString& companyName,
             QWidget* parent = nullptr);

    static QString titleText(const QString& brandWord);          // brand word + "vavidor2012 "
    static bool showsLabels(const QString& brandWord);

private:
    QLabel* picture_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* company_ = nullptr;
};

}  // namespace wd::shell
