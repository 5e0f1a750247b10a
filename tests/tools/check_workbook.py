"""Reads a workbook of tablora-export back with openpyxl and compares it with
the CSV that tablora-export writes for the same table: one sheet,
"Providers"; every cell a text cell holding the CSV's field; the header row
bold and frozen; every column at least as wide as its longest text.

Usage: check_workbook.py [--cells-only] WORKBOOK CSV
--cells-only reads the workbook as a stream (openpyxl's read-only mode),
for the largest tables, and checks the sheet's name and every cell's type
and text alone.
Exits 0 when all holds, else prints what differs and exits 1.
"""
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def check_cells_only(workbook_path, rows):
    workbook = openpyxl.load_workbook(workbook_path, read_only=True)
    problems = []
    if workbook.sheetnames != ["Providers"]:
        problems.append(f"sheets {workbook.sheetnames}, not ['Providers']")
    count = 0
    for cells, fields in zip(workbook.worksheets[0].iter_rows(), rows):
        count += 1
        values = [(cell.data_type, cell.value) for cell in cells]
        if values != [("s", field) for field in fields]:
            problems.append(f"row {count}: {values!r}, not the texts {fields!r}")
            if len(problems) > 20:
                break
    if count != len(rows) and len(problems) <= 20:
        problems.append(f"{count} rows, not {len(rows)}")
    workbook.close()
    return problems


def main(*arguments):
    cells_only = arguments[0] == "--cells-only"
    workbook_path, csv_path = arguments[1:] if cells_only else arguments
    with open(csv_path, "rb") as csv_file:
        text = csv_file.read().decode("ascii")
    assert text.endswith("\r\n"), "the CSV does not end with CR LF"
    rows = [line.split(",") for line in text[:-2].split("\r\n")]
    if cells_only:
        problems = check_cells_only(workbook_path, rows)
        for problem in problems[:20]:
            print(problem)
        return 1 if problems else 0

    workbook = openpyxl.load_workbook(workbook_path)
    problems = []
    if workbook.sheetnames != ["Providers"]:
        problems.append(f"sheets {workbook.sheetnames}, not ['Providers']")
    sheet = workbook.worksheets[0]
    if sheet.max_row != len(rows) or sheet.max_column != len(rows[0]):
        problems.append(f"{sheet.max_row} x {sheet.max_column} cells, "
                        f"not {len(rows)} x {len(rows[0])}")
    for row_number, (cells, fields) in enumerate(
            zip(sheet.iter_rows(), rows), start=1):
        for cell, field in zip(cells, fields):
            if cell.data_type != "s" or cell.value != field:
                problems.append(f"{cell.coordinate}: {cell.value!r} of type "
                                f"{cell.data_type!r}, not the text {field!r}")
            if cell.font.b != (row_number == 1):
                problems.append(f"{cell.coordinate}: bold is {cell.font.b}")
    if sheet.freeze_panes != "A2":
        problems.append(f"frozen at {sheet.freeze_panes}, not below the header")

    widths = {}
    for dimension in sheet.column_dimensions.values():
        if dimension.width:
            for column in range(dimension.min, dimension.max + 1):
                widths[column] = dimension.width
    for column in range(1, len(rows[0]) + 1):
        longest = max(len(fields[column - 1]) for fields in rows)
        if widths.get(column, 0) < longest:
            problems.append(f"column {get_column_letter(column)} is "
                            f"{widths.get(column)} wide, its text {longest}")

    for problem in problems[:20]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
