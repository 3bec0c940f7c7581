// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "printing/browsenastr.h"
#include "printing/printingwindows.h"
#include "printing/updatenastr.h"
#include "support/framefixture.h"
#include "widgets/pagedlistview.h"
#include "widgets/reportpreview.h"

#include <QApplication>
#include <QPushButton>
#include <QTableView>

namespace vetcert::test {

/// The frame with the printing windows registered: the settings list, the layout editor opened from it,
/// the settings record in force as stored, the print preview once it shows.
struct PrintingFixture : Fixture
{
    PrintingFixture() { registerPrintingWindows(windows); }
    ~PrintingFixture()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<ReportPreview*>(w))
                w->close();
    }

    BrowseNastr* openList()
    {
        auto* list = qobject_cast<BrowseNastr*>(open().startWindow(QStringLiteral("BrowseNastr")));
        if (list)
            QCoreApplication::processEvents();
        return list;
    }
    /// The editor of the settings record in force, opened with "[Изменить]" on a row of the list.
    UpdateNastr* openEditor(BrowseNastr* list, int row = 0)
    {
        list->list()->selectRow(row);
        list->findChild<QPushButton*>(QStringLiteral("Change"))->click();
        QCoreApplication::processEvents();
        return frame->findChild<UpdateNastr*>();
    }
    /// The first settings record as stored (LAS:K1 order).
    Last storedInForce()
    {
        Context ctx(*store, QStringLiteral("test"));
        ctx.openGroup(FileId::Last);
        DataFile& last = ctx.file(FileId::Last);
        last.setOrderStart(0);
        last.next();
        Last rec = last.record<Last>();
        ctx.closeGroup(FileId::Last);
        return rec;
    }
    /// The print preview on the screen; nullptr while none shows.
    static ReportPreview* shownPreview()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<ReportPreview*>(w); p && p->isVisible())
                return p;
        return nullptr;
    }
};

} // namespace vetcert::test
