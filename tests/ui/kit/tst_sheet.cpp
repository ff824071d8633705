// The sheet base: window-modal, Esc closes it, Return fires no button.

#include "Sheet.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

class TestSheet : public QObject
{
    Q_OBJECT

private slots:
    void escClosesAndReturnFiresNothing();
};

void TestSheet::escClosesAndReturnFiresNothing()
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    Sheet sheet(&window);
    auto *layout = new QVBoxLayout(&sheet);
    auto *button = new QPushButton(QStringLiteral("RUN NOW"));
    layout->addWidget(button);
    QSignalSpy clicks(button, &QPushButton::clicked);
    QSignalSpy rejected(&sheet, &QDialog::rejected);

    sheet.open();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(sheet.windowModality(), Qt::WindowModal);
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());

    QTest::keyClick(&sheet, Qt::Key_Return);
    QTest::keyClick(&sheet, Qt::Key_Enter);
    QCOMPARE(clicks.size(), 0);
    QVERIFY(sheet.isVisible());

    QTest::keyClick(&sheet, Qt::Key_Escape);
    QCOMPARE(rejected.size(), 1);
    QVERIFY(!sheet.isVisible());
}

QTEST_MAIN(TestSheet)
#include "tst_sheet.moc"
