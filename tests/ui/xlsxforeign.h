/*
 * Holds the XML parts of an .xlsx package in the form another program writes them, for the
 * reader's tests. The workbook lists the data sheet first but reaches it through rId7, which comes
 * second in the relationships and has an absolute target. The shared strings sit in a part named
 * by its relationship, and the strings include rich runs, a phonetic run and escapes. The sheet
 * has rows and cells that carry no reference. foreignXlsxParts pairs each part with its entry name
 * in the archive.
 */
#pragma once
// The parts of an .xlsx as other programs write them: prefixed element names, the first sheet
// not first in the relationships, rich text with phonetic guides, cells without references.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace wd::test {

// The Types element lists no defaults and no overrides.
inline const QByteArray foreignContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)";
inline const QByteArray foreignRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>
</Relationships>)";
// The sheet named 第二 comes first and uses rId7, which resolves to first.xml, the sheet that holds
// the data. 第一 resolves to other.xml, a bare element with no data.
inline const QByteArray foreignWorkbook = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">
<x:sheets><x:sheet name="第二" sheetId="2" r:id="rId7"/><x:sheet name="第一" sheetId="1" r:id="rId3"/></x:sheets></x:workbook>)";
// Targets come in both forms: relative to xl/ (worksheets/other.xml, strings.xml) and absolute
// from the package root (/xl/worksheets/first.xml).
inline const QByteArray foreignWbRels = R"(<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/other.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/first.xml"/>
<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="strings.xml"/>
</Relationships>)";
// The second item joins its runs into "张三 " with a kept trailing space, and the E3 cached result
// "张三 x" matches that text. The third item mixes _x000D_ escapes with _x005F_, which escapes an
// underscore, so the following _x0041_ stays as literal text.
inline const QByteArray foreignStrings = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">
<x:si><x:t>客户姓名</x:t></x:si>
<x:si><x:r><x:rPr><x:b/></x:rPr><x:t>张</x:t></x:r><x:r><x:t xml:space="preserve">三 </x:t></x:r><x:rPh sb="0" eb="1"><x:t>zhang</x:t></x:rPh></x:si>
<x:si><x:t>A_x000D_B_x005F_x0041_</x:t></x:si>
</x:sst>)";
// The cells without r take the next position: row 3 becomes A3, B3, C3, then E3 and F3 are given
// outright. The row without r becomes row 4. AA4 is column 27. A6 names a shared string with an
// empty index.
inline const QByteArray foreignSheet = R"(<?xml version="1.0" encoding="UTF-8"?>
<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>
<x:row r="1"><x:c r="A1" t="s"><x:v>0</x:v></x:c><x:c r="C1" t="inlineStr"><x:is><x:t>联系电话</x:t></x:is></x:c></x:row>
<x:row r="3"><x:c t="s"><x:v>1</x:v></x:c><x:c t="b"><x:v>1</x:v></x:c><x:c><x:v>1.3800001111E10</x:v></x:c>
  <x:c r="E3" t="str"><x:f>A3&amp;"x"</x:f><x:v>张三 x</x:v></x:c><x:c r="F3" s="1"><x:v>46368</x:v></x:c></x:row>
<x:row><x:c r="B4" t="s"><x:v>2</x:v></x:c><x:c r="D4" t="e"><x:v>#N/A</x:v></x:c><x:c r="AA4"><x:v>2.50</x:v></x:c></x:row>
<x:row r="6"><x:c r="A6" t="s"><x:v></x:v></x:c></x:row>
</x:sheetData></x:worksheet>)";

// Each pair is an entry path inside the archive and its bytes.
inline QList<QPair<QByteArray, QByteArray>> foreignXlsxParts()
{
    return {{"[Content_Types].xml", foreignContentTypes},
            {"_rels/.rels", foreignRels},
            {"xl/workbook.xml", foreignWorkbook},
            {"xl/_rels/workbook.xml.rels", foreignWbRels},
            {"xl/strings.xml", foreignStrings},
            {"xl/worksheets/first.xml", foreignSheet},
            {"xl/worksheets/other.xml", "<worksheet/>"}};
}

}  // namespace wd::test
