// The camera-card sheet: the folder it offers, what each button hands back,
// a second card while it is open, and its picture.

#include "Animations.h"
#include "CardImportSheet.h"
#include "FlatButton.h"
#include "Screenshot.h"
#include "Theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QtTest>

namespace {

FlatButton *button(QWidget *root, const QString &name)
{
    for (FlatButton *b : root->findChildren<FlatButton *>()) {
        if (b->text() == name || b->accessibleName() == name)
            return b;
    }
    return nullptr;
}

} // namespace

class TestCardImportSheet : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Animations::setEnabled(false);
        Theme::ensureFonts();
        Theme::applyApplicationLook(*qobject_cast<QApplication *>(QCoreApplication::instance()));
    }

    void choicesDecideTheFolderHandedOver_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QString>("folder");
        QTest::newRow("as opened") << QStringList{} << "/media/me/EOS_DIGITAL/DCIM";
        QTest::newRow("card root") << QStringList{"Use card root"} << "/media/me/EOS_DIGITAL";
        QTest::newRow("root, then DCIM again")
            << QStringList{"Use card root", "Use DCIM folder"} << "/media/me/EOS_DIGITAL/DCIM";
    }

    void choicesDecideTheFolderHandedOver()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, folder);
        QWidget window;
        CardImportSheet sheet(QStringLiteral("/media/me/EOS_DIGITAL/"), &window);
        QSignalSpy imports(&sheet, &CardImportSheet::importRequested);
        QSignalSpy dismissals(&sheet, &CardImportSheet::dismissRequested);
        for (const QString &name : clicks)
            button(&sheet, name)->click();
        QCOMPARE(sheet.selectedFolder(), folder);
        button(&sheet, QStringLiteral("ADD AS SOURCE"))->click();
        QCOMPARE(imports.count(), 1);
        QCOMPARE(imports.at(0).at(0).toString(), folder);
        QCOMPARE(dismissals.count(), 0);
    }

    void ignoreAndCloseAddNothing_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("IGNORE") << "IGNORE";
        QTest::newRow("close") << "Close";
    }

    void ignoreAndCloseAddNothing()
    {
        QFETCH(QString, control);
        QWidget window;
        CardImportSheet sheet(QStringLiteral("/media/me/CARD"), &window);
        QSignalSpy imports(&sheet, &CardImportSheet::importRequested);
        QSignalSpy dismissals(&sheet, &CardImportSheet::dismissRequested);
        button(&sheet, control)->click();
        QCOMPARE(dismissals.count(), 1);
        QCOMPARE(imports.count(), 0);
    }

    void returnPressesNothingAndEscDismisses()
    {
        QWidget window;
        window.show();
        auto *sheet = new CardImportSheet(QStringLiteral("/media/me/CARD"), &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        QSignalSpy imports(sheet, &CardImportSheet::importRequested);
        QSignalSpy dismissals(sheet, &CardImportSheet::dismissRequested);
        sheet->open();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QTest::keyClick(sheet, Qt::Key_Return);
        QCOMPARE(imports.count(), 0);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QCOMPARE(dismissals.count(), 1);
        QCOMPARE(imports.count(), 0);
    }

    void secondCardReplacesTheFirst()
    {
        QWidget window;
        CardImportSheet sheet(QStringLiteral("/media/me/FIRST"), &window);
        button(&sheet, QStringLiteral("Use card root"))->click();
        sheet.setCard(QStringLiteral("/media/me/SECOND"));
        QCOMPARE(sheet.cardRoot(), QStringLiteral("/media/me/SECOND"));
        QCOMPARE(sheet.selectedFolder(), QStringLiteral("/media/me/SECOND/DCIM"));
    }

    void screenshot()
    {
        QWidget window;
        CardImportSheet sheet(QStringLiteral("/media/anna/EOS_DIGITAL"), &window);
        sheet.resize(CardImportSheet::minimumSheetSize.width() + 40, CardImportSheet::minimumSheetSize.height());
        QVERIFY(!Screenshot::save(&sheet, QStringLiteral(BRINDELL_BINARY_DIR "/screenshots"),
                                  QStringLiteral("CardImportSheet"))
                     .isEmpty());
    }
};

QTEST_MAIN(TestCardImportSheet)
#include "tst_cardimportsheet.moc"
