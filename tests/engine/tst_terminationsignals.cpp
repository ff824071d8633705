// The requests to end the process reach the event loop as a Qt signal: each
// of SIGTERM, SIGHUP and SIGINT once, with its number; a second request of
// the same kind would take the default way again; only one object at a time
// holds the handlers, and destroying it gives the signals back their default.

#include "TerminationSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <memory>

namespace {

bool hasDefaultAction(int signalNumber)
{
    struct sigaction current = {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void eachRequestArrivesOnce_data();
    void eachRequestArrivesOnce();
    void oneHolderAtATime();
};

void TestTerminationSignals::eachRequestArrivesOnce_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TestTerminationSignals::eachRequestArrivesOnce()
{
    QFETCH(int, signalNumber);
    {
        TerminationSignals signals_;
        QVERIFY(signals_.isInstalled());
        QSignalSpy received(&signals_, &TerminationSignals::received);
        QVERIFY(!hasDefaultAction(signalNumber));
        ::raise(signalNumber);
        QVERIFY(received.wait(5000));
        QCOMPARE(received.count(), 1);
        QCOMPARE(received.first().first().toInt(), signalNumber);
        // The next one of this kind ends the process; the others still
        // come here.
        QVERIFY(hasDefaultAction(signalNumber));
        for (int other : {SIGTERM, SIGHUP, SIGINT})
            QCOMPARE(hasDefaultAction(other), other == signalNumber);
    }
    for (int any : {SIGTERM, SIGHUP, SIGINT})
        QVERIFY(hasDefaultAction(any));
}

void TestTerminationSignals::oneHolderAtATime()
{
    auto first = std::make_unique<TerminationSignals>();
    auto second = std::make_unique<TerminationSignals>();
    QVERIFY(first->isInstalled());
    QVERIFY(!second->isInstalled());
    // The inert one leaves the handlers alone when it goes.
    second.reset();
    QVERIFY(!hasDefaultAction(SIGHUP));
    QSignalSpy received(first.get(), &TerminationSignals::received);
    ::raise(SIGHUP);
    QVERIFY(received.wait(5000));
    first.reset();
    QVERIFY(hasDefaultAction(SIGTERM));
    TerminationSignals third;
    QVERIFY(third.isInstalled());
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
