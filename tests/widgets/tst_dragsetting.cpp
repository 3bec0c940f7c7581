// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/dragsetting.h"

#include <QTest>

using namespace vetcert;

namespace {
// Stands in for the desktop setting. Each setOn() argument is appended to calls, so a test can
// compare the exact sequence of switches that FullWindowDragOff made, not only the final state.
class FakeDragSetting : public DesktopDragSetting
{
public:
    // Returned by available(). Setting it to false makes the setting absent, as in the "nothing to
    // switch" row, where a guard must make no call even though `on` is true.
    bool has = true;
    bool on = false;
    QList<bool> calls;

    bool available() const override { return has; }
    bool isOn() const override { return on; }
    void setOn(bool v) override
    {
        calls << v;
        on = v;
    }
};
} // namespace

class TestDragSetting : public QObject
{
    Q_OBJECT
private slots:
    void offWhileRunningOnlyWhenItWasOn_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<bool>("onAtStart");
        QTest::addColumn<QList<bool>>("callsWhileRunning");
        QTest::addColumn<QList<bool>>("callsAtExit");
        // Only the "on" row expects a switch: false when the guard is built, then true at the
        // first restore(). That gives {false, true} in all, and the later restore() and destructor
        // add nothing.
        QTest::newRow("on") << true << true << QList<bool>{false} << QList<bool>{false, true};
        QTest::newRow("off") << true << false << QList<bool>{} << QList<bool>{};
        QTest::newRow("nothing to switch") << false << true << QList<bool>{} << QList<bool>{};
    }
    void offWhileRunningOnlyWhenItWasOn()
    {
        QFETCH(bool, available);
        QFETCH(bool, onAtStart);
        QFETCH(QList<bool>, callsWhileRunning);
        QFETCH(QList<bool>, callsAtExit);
        FakeDragSetting fake;
        fake.has = available;
        fake.on = onAtStart;
        {
            FullWindowDragOff off(fake);
            QCOMPARE(fake.calls, callsWhileRunning);
            // switchedOff() is expected to be true exactly when the constructor made a call.
            QCOMPARE(off.switchedOff(), !callsWhileRunning.isEmpty());
            off.restore();
            off.restore(); // a second restore changes nothing
        }                  // nor does the destructor after it
        QCOMPARE(fake.calls, callsAtExit);
        QCOMPARE(fake.on, onAtStart);
    }

    void restoredByTheDestructor()
    {
        FakeDragSetting fake;
        fake.on = true;
        {
            FullWindowDragOff off(fake);
            QVERIFY(!fake.on);
        }
        QVERIFY(fake.on);
    }
};

// GUILESS because the fake touches no widget or display.
QTEST_GUILESS_MAIN(TestDragSetting)
#include "tst_dragsetting.moc"
