#!/usr/bin/perl
# Writes the .xls fixtures of the desk tests (Debian: libspreadsheet-writeexcel-perl).
use strict;
use warnings;
use utf8;
use Spreadsheet::WriteExcel;

my $book = Spreadsheet::WriteExcel->new('bookings_vendor.xls');
my $sheet = $book->add_worksheet('Sheet1');
my $date = $book->add_format(num_format => 'yyyy-mm-dd');
$sheet->write_string(0, 0, '考生预约名单');
$sheet->write_string(2, 1, '流水号');
$sheet->write_string(2, 2, '姓名');
my @rows = (
    ['L001', '张三', '110101199001011237', '2026-03-02T', 2, 'C1'],
    ['L002', '李四', '110101199202021234', '2026-03-03T', '', 'C2'],
    ['L003', '', '110101199303031234', '2026-03-02T', 1, 'C1'],
);
my $r = 3;
for my $row (@rows) {
    $sheet->write_number($r, 0, $r - 2);
    $sheet->write_string($r, 1, $row->[0]);
    $sheet->write_string($r, 2, $row->[1]) if $row->[1] ne '';
    $sheet->write_string($r, 3, $row->[2]);
    $sheet->write_date_time($r, 5, $row->[3], $date);
    $sheet->write_number($r, 6, $row->[4]) if $row->[4] ne '';
    $sheet->write_string($r, 11, " $row->[5] ");
    $r++;
}
$book->close();
