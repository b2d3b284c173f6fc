"""Reads an exported table back with independent readers and prints its cells, one per line:
row, column (from 1), type, value, number format, link target, formula (1/0), tab-separated, with
backslash, tab, CR and LF escaped. The first line holds the sheet's frozen cell, its autofilter and
whether the title row is bold.

usage: read_table.py xlsx|csv-gbk|csv-utf8 PATH
       read_table.py xlsx-links PATH TEXT   (the number of links in the first sheet, and 1 when the
                                            sheet holds TEXT, else 0; read quickly)
"""
import csv
import datetime
import sys


def escape(text):
    return (str(text).replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n"))


def emit(*fields):
    sys.stdout.write("\t".join(escape(f) for f in fields) + "\n")


def read_csv(path, encoding):
    with open(path, encoding=encoding, newline="") as f:
        for r, row in enumerate(csv.reader(f), start=1):
            for c, value in enumerate(row, start=1):
                if value != "":
                    emit(r, c, "str", value, "", "", 0)


def read_xlsx(path):
    import openpyxl

    # Through a file object: openpyxl judges a file by name's extension, the export by its type.
    with open(path, "rb") as f:
        book = openpyxl.load_workbook(f)
    sheet = book.worksheets[0]
    bold = all(cell.font.b for cell in sheet[1] if cell.value is not None)
    emit("#", sheet.freeze_panes or "", sheet.auto_filter.ref or "", int(bold))
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            value = cell.value
            if isinstance(value, datetime.datetime):
                value = value.strftime("%Y-%m-%d %H:%M:%S")
            link = cell.hyperlink.target if cell.hyperlink else ""
            emit(cell.row, cell.column, type(cell.value).__name__, value, cell.number_format, link or "",
                 int(cell.data_type == "f"))


kind, path = sys.argv[1], sys.argv[2]
if kind == "xlsx-links":
    import zipfile

    with zipfile.ZipFile(path) as book:
        sheet = book.read("xl/worksheets/sheet1.xml")
        print(sheet.count(b"<hyperlink "), int(sys.argv[3].encode() in sheet))
elif kind == "xlsx":
    read_xlsx(path)
else:
    read_csv(path, "gbk" if kind == "csv-gbk" else "utf-8-sig")
