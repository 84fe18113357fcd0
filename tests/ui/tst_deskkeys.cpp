// The keys every window shares, and the desk's Chinese whatever the computer's locale.

#include "support/recordingprompter.h"
#include "ui/deskkeys.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QCloseEvent>
#include <QtTest/qtestspontaneevent.h>

using namespace wd;
using namespace Qt::StringLiterals;

namespace {

// An entry form: a field, a drop-down, a save button that is not the default one.
struct EntryDialog {
    QDialog dialog;
    QLineEdit* amount = new QLineEdit(&dialog);
    QComboBox* kind = new QComboBox(&dialog);
    QPushButton* save = new QPushButton(u"保存"_s, &dialog);
    QPushButton* other = new QPushButton(u"其他"_s, &dialog);

    explicit EntryDialog(bool asks)
    {
        auto* l = new QVBoxLayout(&dialog);
        for (QWidget* w : std::initializer_list<QWidget*>{amount, kind, save, other})
            l->addWidget(w);
        kind->addItems({u"房租"_s, u"水电费"_s});
        kind->setCurrentIndex(-1);
        amount->setValidator(new QRegularExpressionValidator(QRegularExpression(u"-?[0-9]*"_s), amount));
        other->setDefault(true);
        if (asks)
            askBeforeDiscarding(&dialog);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
};

}  // namespace

class TestDeskKeys : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { setUpDesk(*qApp); }

    // Enter presses the button that has the focus, not the dialog's default one.
    void enterPressesFocusedButton()
    {
        EntryDialog d(false);
        QSignalSpy saved(d.save, &QPushButton::clicked);
        QSignalSpy other(d.other, &QPushButton::clicked);
        d.save->setFocus();
        QTest::keyClick(d.save, Qt::Key_Return);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(other.size(), 0);
        QVERIFY(d.dialog.isVisible());
    }

    // Esc and the close box ask before typed input goes; a refusal keeps the window and what
    // was typed; nothing typed, or saved since, closes without a question.
    void escAsksBeforeDiscarding_data()
    {
        QTest::addColumn<bool>("asks");
        QTest::addColumn<bool>("type");
        QTest::addColumn<bool>("saveFirst");
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("typed, Esc") << true << true << false << false;
        QTest::newRow("typed, close box") << true << true << false << true;
        QTest::newRow("nothing typed") << true << false << false << false;
        QTest::newRow("saved since") << true << true << true << false;
        QTest::newRow("query window") << false << true << false << false;
    }
    void escAsksBeforeDiscarding()
    {
        QFETCH(bool, asks);
        QFETCH(bool, type);
        QFETCH(bool, saveFirst);
        QFETCH(bool, closeBox);
        test::RecordingPrompter prompter;
        EntryDialog d(asks);
        d.kind->setFocus();
        if (type) {
            d.amount->setFocus();
            QTest::keyClicks(d.amount, u"50"_s);
            d.kind->setFocus();
        }
        if (saveFirst)
            markSaved(&d.dialog);
        const bool expectQuestion = asks && type && !saveFirst;
        const auto closeIt = [&] {
            if (closeBox) {
                // What the window system sends when the close box is clicked.
                QCloseEvent click;
                QSpontaneKeyEvent::setSpontaneous(&click);
                qApp->notify(&d.dialog, &click);
            } else
                QTest::keyClick(d.kind, Qt::Key_Escape);
        };
        prompter.answer(false);
        closeIt();
        if (expectQuestion) {
            QCOMPARE(prompter.texts(), QStringList{QString::fromUtf8(kDiscardQuestion)});
            QVERIFY(d.dialog.isVisible());
            QCOMPARE(d.amount->text(), u"50"_s);
            closeIt();  // this time the clerk lets it go
            QCOMPARE(prompter.texts().size(), 2);
        } else {
            QVERIFY(prompter.texts().isEmpty());
        }
        QVERIFY(!d.dialog.isVisible());
    }

    // A window opened from the desk that is not a dialog closes with Esc too; the main window
    // (no parent) does not.
    void escClosesChildWindows()
    {
        QWidget main;
        auto* list = new QWidget(&main, Qt::Window);
        auto* search = new QLineEdit(list);
        main.show();
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list));
        QTest::keyClick(search, Qt::Key_Escape);
        QVERIFY(!list->isVisible());
        QTest::keyClick(&main, Qt::Key_Escape);
        QVERIFY(main.isVisible());
    }

    // Full-width digits from a Chinese input method are typed as digits, even into a field that
    // takes digits only; an editable drop-down left empty goes to its first entry on Down.
    void fullWidthAndDropDowns()
    {
        EntryDialog d(true);
        d.amount->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(u"１３８０"_s);
        QApplication::sendEvent(d.amount, &commit);
        QCOMPARE(d.amount->text(), u"1380"_s);
        QVERIFY(hasUnsavedInput(&d.dialog));
        QKeyEvent minus(QEvent::KeyPress, 0, Qt::NoModifier, u"－"_s);
        d.amount->setText(QString());
        QApplication::sendEvent(d.amount, &minus);
        QCOMPARE(d.amount->text(), u"-"_s);

        // As a form clears a drop-down for the next entry: its text goes, its entry stays.
        d.kind->setEditable(true);
        d.kind->setCurrentIndex(0);
        d.kind->setEditText(QString());
        d.kind->setFocus();
        QTest::keyClick(d.kind, Qt::Key_Down);
        QCOMPARE(d.kind->currentIndex(), 0);
    }

    // Dates, standard buttons and the file dialog speak Chinese whatever the system's locale.
    void chineseToolkit()
    {
        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QLocale().monthName(1), u"一月"_s);
        QCOMPARE(QApplication::translate("QAbstractFileIconProvider", "Folder"), u"文件夹"_s);
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        for (QAbstractButton* b : box.buttons())
            QVERIFY2(!b->text().contains(QRegularExpression(u"[A-Za-z]{2,}"_s)), qPrintable(b->text()));
        QFileDialog files(nullptr, u"导出"_s);
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.setAcceptMode(QFileDialog::AcceptSave);
        files.show();
        QStringList english;
        for (QWidget* w : files.findChildren<QWidget*>()) {
            if (!w->isVisibleTo(&files))
                continue;
            QString text;
            if (auto* l = qobject_cast<QLabel*>(w))
                text = l->text();
            else if (auto* b = qobject_cast<QAbstractButton*>(w))
                text = b->text();
            else if (auto* h = qobject_cast<QHeaderView*>(w); h && h->model())
                for (int i = 0; i < h->count(); ++i)
                    text += h->model()->headerData(i, h->orientation()).toString() + u' ';
            if (text.contains(QRegularExpression(u"[A-Za-z]{2,}"_s)))
                english << text;
        }
        QVERIFY2(english.isEmpty(), qPrintable(english.join(u", "_s)));
    }
};

QTEST_MAIN(TestDeskKeys)
#include "tst_deskkeys.moc"
