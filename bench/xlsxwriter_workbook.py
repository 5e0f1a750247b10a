"""The same workbook as tablora-export writes, made by Debian's
python3-xlsxwriter in its constant_memory mode, for bench/workbook.sh: one
sheet "Providers" of text cells, the CSV's header in bold and frozen, the
columns as wide, then one row per 16-byte record up to the first end marker
(a record whose first word is 0000 or FFFF).

Usage: xlsxwriter_workbook.py TABLE.bin OUTPUT.xlsx
"""
import sys

import xlsxwriter

HEADER = "Prov,Ant ,Serv,CA  ,ECM ,ID  ,Unk1,Unk2,Unk3".split(",")


def main(table_path, output_path):
    with open(table_path, "rb") as table_file:
        data = table_file.read()
    records = 0
    while records * 16 + 16 <= len(data) and \
            data[records * 16:records * 16 + 2] not in (b"\0\0", b"\xff\xff"):
        records += 1

    workbook = xlsxwriter.Workbook(output_path, {"constant_memory": True})
    sheet = workbook.add_worksheet("Providers")
    bold = workbook.add_format({"bold": True})
    sheet.set_column(0, 0, len("Pr%02X" % records) + 2)
    sheet.set_column(1, 8, 6)
    sheet.freeze_panes(1, 0)
    for column, field in enumerate(HEADER):
        sheet.write_string(0, column, field, bold)
    for record in range(records):
        row = record + 1
        sheet.write_string(row, 0, "Pr%02X" % row)
        at = record * 16
        for word in range(8):
            sheet.write_string(row, word + 1, data[at + 2 * word:at + 2 * word + 2].hex().upper())
    workbook.close()


if __name__ == "__main__":
    main(*sys.argv[1:])
