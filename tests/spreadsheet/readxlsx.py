#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Reads an .xlsx workbook with openpyxl, a reader of its own, and prints what it finds as JSON: for each
# sheet its name, the frozen cell, the autofilter's range, the number of rows and columns, the column
# widths, the formula cells of its XML and every cell as [type, value, number format]: type "n" a
# number, "s" a text, "d" a date (value "YYYY-MM-DD"), "b" a boolean, null for an empty cell.
import datetime
import json
import re
import sys
import zipfile

import openpyxl


def cell(c):
    if c.value is None:
        return None
    value = c.value
    if isinstance(value, datetime.datetime):
        value = value.date().isoformat()
    elif isinstance(value, datetime.date):
        value = value.isoformat()
    return [c.data_type, value, c.number_format]


def main(path):
    book = openpyxl.load_workbook(path)
    with zipfile.ZipFile(path) as z:
        formulas = {name: len(re.findall(rb"<f[ >]", z.read(name))) for name in z.namelist()
                    if name.startswith("xl/worksheets/sheet")}
    sheets = []
    for i, ws in enumerate(book.worksheets):
        sheets.append({
            "name": ws.title,
            "freeze": ws.freeze_panes,
            "filter": ws.auto_filter.ref,
            "rows": ws.max_row,
            "columns": ws.max_column,
            "widths": {k: v.width for k, v in ws.column_dimensions.items() if v.width},
            "formulas": formulas.get("xl/worksheets/sheet%d.xml" % (i + 1), 0),
            "cells": [[cell(c) for c in row] for row in ws.iter_rows()],
        })
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
