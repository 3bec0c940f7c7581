// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame with the register window registered, and helpers to fill its files and find its controls.

#include "core/clock.h"
#include "data/recordlayouts.h"
#include "register/browselicenziy.h"
#include "support/formtable.h"
#include "support/framefixture.h"
#include "widgets/pagedlistview.h"
#include "widgets/pagedrecordmodel.h"

#include <QCoreApplication>
#include <QTest>

namespace vetcert::test {

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

/// Types text at the end of an entry, one character at a time (Cyrillic included).
inline void typeText(QWidget* w, const QString& text)
{
    for (QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

struct RegisterFixture : Fixture
{
    std::unique_ptr<Context> data = std::make_unique<Context>(*store, QStringLiteral("test"));
    QStringList started; // windows started by name, with NFORM at the time
    QList<qint64> nformAtStart;

    RegisterFixture()
    {
        windows.add(Browselicenziy::kProcedure, &Browselicenziy::start);
        windows.add(windowname::Print_F3, [this](std::unique_ptr<Context>, const WindowEnv& env) -> QWidget* {
            started << windowname::Print_F3;
            nformAtStart << env.globals.NFORM.integerPart();
            return nullptr;
        });
        windows.add(windowname::Rep_input11, [this](std::unique_ptr<Context>, const WindowEnv&) -> QWidget* {
            started << windowname::Rep_input11;
            return nullptr;
        });
        data->openGroup(FileId::Forma3);
        data->openGroup(FileId::Licenziy);
    }
    ~RegisterFixture() { clock::useSystemDate(); }

    /// Adds a certificate as the certificate form does; its position.
    qint64 certificate(qint64 number, const QString& s2, Date issued = Date(77436), Date validUntil = Date(77500))
    {
        DataFile& f = data->file(FileId::Forma3);
        if (f.prime() != Status::Ok)
            return 0;
        Forma3& r = f.record<Forma3>();
        r.NFORM.setInteger(number);
        r.S2.setCut(s2);
        r.DATAV = issued;
        r.DATADST = validUntil;
        return f.insert() == Status::Ok ? f.position() : 0;
    }

    bool counterparty(const QString& name) { return addCounterparty(*data, name); }

    Browselicenziy* openRegister()
    {
        if (!frame)
            open();
        auto* w = qobject_cast<Browselicenziy*>(frame->env().startWindow(Browselicenziy::kProcedure));
        settle();
        return w;
    }
};

template <class T> T* child(QWidget* w, const QString& name)
{
    T* c = w->findChild<T*>(name);
    if (!c)
        qFatal("no control %s", qPrintable(name));
    return c;
}

/// The certificate numbers the list holds, top to bottom.
inline QList<qint64> numbers(const PagedRecordModel& m)
{
    QList<qint64> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.recordAt(r).as<Forma3>().NFORM.integerPart();
    return out;
}

inline QStringList names(const PagedRecordModel& m)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.recordAt(r).as<Kagent>().NAME.toString();
    return out;
}

} // namespace vetcert::test
