#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

enum class CssTokenKind {
    SelectorStart, // text: the selector, e.g. ".MainWindow"
    Property,      // text: the key, case kept
    Value,         // text: the value, quotes removed, comma parts joined by ","
    SelectorEnd,   // the closing "}" of a rule
    AtRule,        // text: the at-rule up to its ";" or block (the block is skipped)
    Comment,       // text: the comment without "/*" and "*/"
    End,           // end of the sheet; repeated on every later call
};

struct CssToken
{
    CssTokenKind kind = CssTokenKind::End;
    QString text;
    int line = 0; // 1-based line on which the token begins
};

// Splits a style sheet into tokens. Any input, also truncated or unbalanced,
// ends in the End token. Not thread-safe; one sheet at a time.
class CssTokenizer
{
public:
    // The CSS level to read; stored only, all levels read alike.
    void setLevel(const QString& level) { m_level = level; }
    QString level() const { return m_level; }

    // Forgets the current sheet.
    void reset();
    // Takes a whole sheet; tokens then come from next().
    void parse(const QString& text);
    // The next token, or End once the sheet is used up.
    CssToken next();

private:
    void scan();
    void skipSpace();
    QString readComment();
    QString readAtRule();
    QString readSelector(bool* opened);
    QString readPropertyName(QChar* stop);
    QString readValue(bool* any, int* line);
    void skipString(QString* out);
    void advance();
    bool atEnd() const { return m_pos >= m_text.size(); }
    QChar peek(int ahead = 0) const;
    void push(CssTokenKind kind, const QString& text, int line);

    QString m_level;
    QString m_text;
    int m_pos = 0;
    int m_line = 1;
    QVector<CssToken> m_tokens;
    int m_next = 0;
};
