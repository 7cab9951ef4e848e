/*
 * Feeds style sheets to CssTokenizer and checks the tokens it hands back. stream() resets the
 * tokenizer, parses a sheet and pulls tokens up to End, writing each as a short string that the
 * expected lists can spell out. tokens() compares whole streams, while garbageAlwaysEnds() takes
 * damaged and random sheets and asks only that End arrives. endRepeatsAndResetForgets() drives the
 * tokenizer by hand, because it tests the state kept between calls.
 */
#include <QtTest>

#include "csstokenizer.h"
#include "ocltestmain.h"

namespace {

// End is X because E already stands for SelectorEnd. The "?" after the switch covers a value
// outside the listed kinds.
QString kindName(CssTokenKind kind)
{
    switch (kind) {
    case CssTokenKind::SelectorStart: return QStringLiteral("S");
    case CssTokenKind::Property: return QStringLiteral("P");
    case CssTokenKind::Value: return QStringLiteral("V");
    case CssTokenKind::SelectorEnd: return QStringLiteral("E");
    case CssTokenKind::AtRule: return QStringLiteral("A");
    case CssTokenKind::Comment: return QStringLiteral("C");
    case CssTokenKind::End: return QStringLiteral("X");
    }
    return QStringLiteral("?");
}

// "K line text" per token, up to and including the first End.
QStringList stream(CssTokenizer& tokenizer, const QString& sheet)
{
    tokenizer.reset();
    tokenizer.parse(sheet);
    QStringList out;
    // The cap keeps a tokenizer that never reaches End from hanging the test. The "no end" entry
    // then fails both kinds of check.
    for (int i = 0; i < 10000; ++i) {
        const CssToken t = tokenizer.next();
        // The token text goes in last, so a percent sign in it is not taken for a placeholder.
        // Trimming turns an empty value into plain "V 5".
        out << QStringLiteral("%1 %2 %3").arg(kindName(t.kind)).arg(t.line).arg(t.text).trimmed();
        if (t.kind == CssTokenKind::End)
            return out;
    }
    out << QStringLiteral("no end");
    return out;
}

} // namespace

class TstCssTokenizer : public QObject
{
    Q_OBJECT
private slots:
    void tokens_data();
    void tokens();
    void endRepeatsAndResetForgets();
    void garbageAlwaysEnds_data();
    void garbageAlwaysEnds();
};

void TstCssTokenizer::tokens_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("multi-line rule")
        << QStringLiteral(".MessageBox\n{\n  lineSplitColor : \"#EBEBEB\";\n  confirmedBtnBgNormalColor:\n    \"#004EEB\";\n}\n")
        << QStringList{"S 1 .MessageBox", "P 3 lineSplitColor", "V 3 #EBEBEB",
                       "P 4 confirmedBtnBgNormalColor", "V 5 #004EEB", "E 6 }", "X 7"};
    QTest::newRow("comments before, inside and after")
        << QStringLiteral("/* head */\n.a { /* in */ k /* mid */ : /* pre */ \"v\" /* post */; }\n/* tail\n */")
        << QStringList{"C 1 head", "S 2 .a", "C 2 in", "P 2 k", "V 2 v", "E 2 }",
                       "C 3 tail", "X 4"};
    // The rule nested in the media block yields nothing; only the text before the semicolon or
    // brace is kept.
    QTest::newRow("at-rules skipped whole")
        << QStringLiteral("@charset \"utf-8\";\n@media screen {\n .b { c: d; }\n}\n.a{k:\"v\";}")
        << QStringList{"A 1 @charset \"utf-8\"", "A 2 @media screen", "S 5 .a", "P 5 k",
                       "V 5 v", "E 5 }", "X 5"};
    QTest::newRow("comma parts joined without blanks")
        << QStringLiteral(".a{x_img:\"a\", \"b\";y:\"qrc:/p/1.png\" ,\n \"qrc:/p/1_2.png\";}")
        << QStringList{"S 1 .a", "P 1 x_img", "V 1 a,b", "P 1 y", "V 1 qrc:/p/1.png,qrc:/p/1_2.png",
                       "E 2 }", "X 2"};
    // In an unquoted value a run of blanks shrinks to one, so the two after 1px become a single
    // blank.
    QTest::newRow("quoted word and single quotes")
        << QStringLiteral(".a{bg:\"transparent\";c:'#FFFFFF';d: 1px  solid red;}")
        << QStringList{"S 1 .a", "P 1 bg", "V 1 transparent", "P 1 c", "V 1 #FFFFFF",
                       "P 1 d", "V 1 1px solid red", "E 1 }", "X 1"};
    // Inside quotes a semicolon or brace is plain text, and an escaped quote loses its backslash.
    QTest::newRow("semicolon and brace inside quotes")
        << QStringLiteral(".a{k:\"x;y}z\";j:\"a\\\"b\";}")
        << QStringList{"S 1 .a", "P 1 k", "V 1 x;y}z", "P 1 j", "V 1 a\"b", "E 1 }", "X 1"};
    QTest::newRow("selector on line 3, CRLF")
        << QStringLiteral("\r\n\r\n  .MainWindows {\r\n lineSplitColor:\"#EBEBEB\";\r\n}")
        << QStringList{"S 3 .MainWindows", "P 4 lineSplitColor", "V 4 #EBEBEB", "E 5 }", "X 5"};
    // A missing value and an empty one differ: "m:;" gives only a property, while n with empty
    // quotes also gives a value token without text.
    QTest::newRow("property without value, value without property")
        << QStringLiteral(".a{\nk;\n:\"v\";\nm:;\nn:\"\";\n}")
        << QStringList{"S 1 .a", "P 2 k", "V 3 v", "P 4 m", "P 5 n", "V 5", "E 6 }", "X 6"};
    QTest::newRow("empty input") << QString() << QStringList{"X 1"};
    // An unclosed comment swallows the rest of the sheet, so the second selector becomes part of
    // its text.
    QTest::newRow("open comment")
        << QStringLiteral(".a{k:\"v\";}\n/* never closed\n.b{")
        << QStringList{"S 1 .a", "P 1 k", "V 1 v", "E 1 }", "C 2 never closed\n.b{", "X 3"};
    QTest::newRow("open string")
        << QStringLiteral(".a{k:\"v;\n}")
        << QStringList{"S 1 .a", "P 1 k", "V 1 v;", "E 2 }", "X 2"};
    // The end of input closes no rule: there is no E token before X.
    QTest::newRow("missing closing brace")
        << QStringLiteral(".a{\nk:\"v\";\nj:\"w\"")
        << QStringList{"S 1 .a", "P 2 k", "V 2 v", "P 3 j", "V 3 w", "X 3"};
    // Surplus braces and a selector without a block are dropped without a token.
    QTest::newRow("stray braces and selector without block")
        << QStringLiteral("}}\n.a{k:v;}}\n.b")
        << QStringList{"S 2 .a", "P 2 k", "V 2 v", "E 2 }", "X 3"};
}

void TstCssTokenizer::tokens()
{
    QFETCH(QString, sheet);
    QFETCH(QStringList, expected);
    CssTokenizer tokenizer;
    tokenizer.setLevel(QStringLiteral("CSS3.0"));
    QCOMPARE(stream(tokenizer, sheet), expected);
    // The level was set before stream() called reset(), so this shows that it outlives both reset
    // and parsing.
    QCOMPARE(tokenizer.level(), QStringLiteral("CSS3.0"));
}

void TstCssTokenizer::endRepeatsAndResetForgets()
{
    CssTokenizer tokenizer;
    // Asking before any parse() must give End as well.
    QCOMPARE(tokenizer.next().kind, CssTokenKind::End);
    tokenizer.parse(QStringLiteral(".a{k:v;}"));
    while (tokenizer.next().kind != CssTokenKind::End) {}
    for (int i = 0; i < 3; ++i)
        QCOMPARE(tokenizer.next().kind, CssTokenKind::End);
    tokenizer.parse(QStringLiteral(".b{}"));
    const CssToken first = tokenizer.next();
    QCOMPARE(first.kind, CssTokenKind::SelectorStart);
    QCOMPARE(first.text, QStringLiteral(".b"));
    // The closing brace of the second sheet is still unread here, and reset() has to discard it.
    tokenizer.reset();
    QCOMPARE(tokenizer.next().kind, CssTokenKind::End);
}

void TstCssTokenizer::garbageAlwaysEnds_data()
{
    QTest::addColumn<QString>("sheet");
    const QString sample = QStringLiteral(
        "/* c */@media x{.a{k:\"v\",'w';}} .MessageBox{closeButtonUrl_img:\"qrc:/a.png\","
        "\"qrc:/a_2.png\";x:(1,2);}\\");
    // Every prefix of a sheet that uses every construct.
    for (int n = 0; n <= sample.size(); ++n)
        QTest::addRow("prefix %d", n) << sample.left(n);
    // Random sheets over the characters that steer the tokenizer (fixed seed).
    const QString alphabet = QStringLiteral("{}:;,\"'/*@\\()\n a.");
    quint32 state = 12345;
    for (int n = 0; n < 300; ++n) {
        QString sheet;
        for (int i = 0; i < 40; ++i) {
            // Unsigned arithmetic wraps at 32 bits by definition, so every run gets the same
            // sheets and a failing row can be repeated. The shift skips the low bits, which repeat
            // quickly in such a generator.
            state = state * 1664525u + 1013904223u;
            sheet.append(alphabet.at(int((state >> 16) % quint32(alphabet.size()))));
        }
        QTest::addRow("random %d", n) << sheet;
    }
    QTest::newRow("only openers") << QStringLiteral("{{{{ ( \" ' /* @");
    QTest::newRow("escape at end") << QStringLiteral(".a{k:\"\\");
}

void TstCssTokenizer::garbageAlwaysEnds()
{
    QFETCH(QString, sheet);
    CssTokenizer tokenizer;
    const QStringList out = stream(tokenizer, sheet);
    // stream() always returns at least one entry, so last() is valid; "no end" does not start with
    // X and fails.
    QVERIFY2(out.last().startsWith(QLatin1Char('X')), qPrintable(out.join(QLatin1Char('|'))));
}

OCL_TEST_CORE_MAIN(TstCssTokenizer)
#include "tst_csstokenizer.moc"
