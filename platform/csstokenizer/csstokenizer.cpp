/*
 * Turns style-sheet text into a flat list of tokens and hands them out one by one. parse() scans
 * the whole text at once, and next() then only walks the finished list. scan() keeps track of
 * whether it is inside a rule and picks a reader by the character it stands on. The readers share
 * m_pos and m_line, which move forward only through advance(), and each stops where scan() has to
 * resume. Malformed input raises no error: stray pieces are dropped and scanning goes on.
 */
#include "csstokenizer.h"

namespace {

bool isNewline(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\f');
}

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || isNewline(c);
}

// Trims and collapses blanks, and drops blanks around commas.
QString tidySelector(const QString& raw)
{
    // simplified() leaves at most one blank on either side of a comma, so one pass for each side
    // is enough: "a ,  b" becomes "a , b", then "a, b", then "a,b".
    QString s = raw.simplified();
    s.replace(QStringLiteral(" ,"), QStringLiteral(","));
    s.replace(QStringLiteral(", "), QStringLiteral(","));
    return s;
}

} // namespace

void CssTokenizer::reset()
{
    m_text.clear();
    m_pos = 0;
    m_line = 1;
    m_tokens.clear();
    m_next = 0;
}

void CssTokenizer::parse(const QString& text)
{
    reset();
    m_text = text;
    scan();
    // The tokens hold their own strings, so the source is not needed after the scan.
    m_text.clear();
}

CssToken CssTokenizer::next()
{
    if (m_tokens.isEmpty())
        return CssToken{CssTokenKind::End, QString(), m_line};
    const CssToken token = m_tokens.at(m_next);
    // Stays on the last token, which scan() makes End, so reading past the end keeps returning
    // End.
    if (m_next < m_tokens.size() - 1)
        ++m_next;
    return token;
}

QChar CssTokenizer::peek(int ahead) const
{
    // Past the end this yields a null QChar, which matches no delimiter, so callers can look one
    // character ahead without a length check.
    const int at = m_pos + ahead;
    return at < m_text.size() ? m_text.at(at) : QChar();
}

void CssTokenizer::advance()
{
    if (atEnd())
        return;
    const QChar c = m_text.at(m_pos);
    // Moves on before the line check, so that peek() there sees the character after a "\r".
    ++m_pos;
    // "\r\n" counts once, at its "\n".
    if (c == QLatin1Char('\n') || c == QLatin1Char('\f')
        || (c == QLatin1Char('\r') && peek() != QLatin1Char('\n')))
        ++m_line;
}

void CssTokenizer::push(CssTokenKind kind, const QString& text, int line)
{
    m_tokens.append(CssToken{kind, text, line});
}

void CssTokenizer::skipSpace()
{
    while (!atEnd() && isSpace(peek()))
        advance();
}

QString CssTokenizer::readComment()
{
    advance(); // '/'
    advance(); // '*'
    QString body;
    while (!atEnd()) {
        if (peek() == QLatin1Char('*') && peek(1) == QLatin1Char('/')) {
            advance();
            advance();
            break;
        }
        body.append(peek());
        advance();
    }
    return body.trimmed();
}

// Reads a quoted string starting at its quote. Appends its content (escapes
// resolved) to *out when out is given. A newline or the end of the text ends
// an unterminated string.
void CssTokenizer::skipString(QString* out)
{
    const QChar quote = peek();
    advance();
    while (!atEnd()) {
        const QChar c = peek();
        if (c == quote) {
            advance();
            return;
        }
        // The newline is left unread, so the caller handles it as ordinary text.
        if (isNewline(c))
            return;
        if (c == QLatin1Char('\\')) {
            advance();
            if (atEnd())
                return;
            // The character after the backslash is taken without comparing it to the quote, so \"
            // adds a quote and the string goes on. An escaped newline, "\r\n" included, adds
            // nothing.
            const QChar escaped = peek();
            advance();
            if (escaped == QLatin1Char('\r') && peek() == QLatin1Char('\n'))
                advance();
            if (!isNewline(escaped) && out)
                out->append(escaped);
            continue;
        }
        if (out)
            out->append(c);
        advance();
    }
}


// Returns the rule's text from the "@" up to its ";" or block, with quotes kept and comments
// turned into blanks. The block is passed over by counting braces: "@media print { a { x: 1 } }"
// goes through depths 1, 2, 1, 0 and gives "@media print". A ";" ends the rule only at depth 0.
QString CssTokenizer::readAtRule()
{
    QString prelude;
    int depth = 0;
    bool inBlock = false;
    while (!atEnd()) {
        const QChar c = peek();
        if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
            readComment();
            if (!inBlock)
                prelude.append(QLatin1Char(' '));
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString content;
            skipString(&content);
            if (!inBlock)
                prelude.append(c + content + c);
            continue;
        }
        if (c == QLatin1Char('{')) {
            advance();
            ++depth;
            inBlock = true;
            continue;
        }
        if (c == QLatin1Char('}')) {
            if (depth == 0)
                break; // belongs to the enclosing rule
            advance();
            if (--depth == 0)
                break;
            continue;
        }
        if (c == QLatin1Char(';') && depth == 0) {
            advance();
            break;
        }
        if (!inBlock)
            prelude.append(c);
        advance();
    }
    return prelude.simplified();
}

// The result counts only when *opened is true, that is, when a "{" was reached and taken. Text
// that ends in ";", "}" or the end of input is no selector, and scan() discards it.
QString CssTokenizer::readSelector(bool* opened)
{
    *opened = false;
    QString raw;
    while (!atEnd()) {
        const QChar c = peek();
        if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
            readComment();
            raw.append(QLatin1Char(' '));
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString content;
            skipString(&content);
            raw.append(c + content + c);
            continue;
        }
        if (c == QLatin1Char('{')) {
            advance();
            *opened = true;
            break;
        }
        if (c == QLatin1Char(';')) {
            advance(); // not a rule: dropped
            return QString();
        }
        if (c == QLatin1Char('}'))
            return QString(); // stray; the caller drops it
        raw.append(c);
        advance();
    }
    return tidySelector(raw);
}

// *stop tells the caller what ended the name. A ":", ";" or "{" has been taken, a "}" is still
// unread so that scan() can close the rule, and a null QChar means the text ran out.
QString CssTokenizer::readPropertyName(QChar* stop)
{
    *stop = QChar();
    QString raw;
    while (!atEnd()) {
        const QChar c = peek();
        if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
            readComment();
            raw.append(QLatin1Char(' '));
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            QString content;
            skipString(&content);
            raw.append(content);
            continue;
        }
        if (c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char('{')) {
            advance();
            *stop = c;
            break;
        }
        if (c == QLatin1Char('}')) {
            *stop = c; // left for the caller: it closes the rule
            break;
        }
        raw.append(c);
        advance();
    }
    return raw.simplified();
}

// Reads a value up to its ";" (taken) or the rule's "}" (left). *any tells
// whether there was anything at all; *line is where the value begins.
QString CssTokenizer::readValue(bool* any, int* line)
{
    *any = false;
    *line = m_line;
    QStringList parts;
    QString part;
    bool pendingSpace = false;
    int depth = 0;
    // Blanks are only remembered and written before the next content, so runs shrink to one and
    // those at either end of a part vanish: "0  4px , 8px" gives the parts "0 4px" and "8px",
    // joined as "0 4px,8px".
    auto content = [&](const QString& text) {
        if (!*any) {
            *any = true;
            *line = m_line;
        }
        if (pendingSpace && !part.isEmpty())
            part.append(QLatin1Char(' '));
        pendingSpace = false;
        part.append(text);
    };
    while (!atEnd()) {
        const QChar c = peek();
        if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
            readComment();
            pendingSpace = true;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // Taken before skipString(), because an escaped newline inside the string moves
            // m_line. Setting *any here also keeps content() from overwriting the line.
            const int startLine = m_line;
            QString text;
            skipString(&text);
            if (!*any) {
                *any = true;
                *line = startLine;
            }
            content(text);
            continue;
        }
        if (isSpace(c)) {
            pendingSpace = true;
            advance();
            continue;
        }
        if (depth == 0 && c == QLatin1Char(';')) {
            advance();
            break;
        }
        if (depth == 0 && c == QLatin1Char('}'))
            break;
        // Only a comma outside parentheses separates parts. Inside them commas and semicolons are
        // ordinary content, so "rgba(1, 2)" stays one part with its blank.
        if (depth == 0 && c == QLatin1Char(',')) {
            if (!*any) {
                *any = true;
                *line = m_line;
            }
            parts.append(part);
            part.clear();
            pendingSpace = false;
            advance();
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')') && depth > 0)
            --depth;
        content(QString(c));
        advance();
    }
    parts.append(part);
    return parts.join(QLatin1Char(','));
}

void CssTokenizer::scan()
{
    bool inRule = false;
    while (true) {
        skipSpace();
        if (atEnd())
            break;
        // Noted before any reader runs, since a token may span several lines and reports its
        // first.
        const int line = m_line;
        const QChar c = peek();
        if (c == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
            push(CssTokenKind::Comment, readComment(), line);
            continue;
        }
        // Tested before inRule, so at-rules are accepted both inside and outside a rule and leave
        // that state unchanged.
        if (c == QLatin1Char('@')) {
            push(CssTokenKind::AtRule, readAtRule(), line);
            continue;
        }
        if (!inRule) {
            if (c == QLatin1Char('}') || c == QLatin1Char(';')) {
                advance(); // stray outside any rule
                continue;
            }
            bool opened = false;
            const QString selector = readSelector(&opened);
            if (opened) {
                push(CssTokenKind::SelectorStart, selector, line);
                inRule = true;
            }
            continue;
        }
        if (c == QLatin1Char('}')) {
            advance();
            push(CssTokenKind::SelectorEnd, QStringLiteral("}"), line);
            inRule = false;
            continue;
        }
        if (c == QLatin1Char(';')) {
            advance();
            continue;
        }
        QChar stop;
        const QString name = readPropertyName(&stop);
        if (stop == QLatin1Char('{')) {
            // A nested block has no place in a rule: skipped whole.
            int depth = 1;
            // Starts at depth 1 because readPropertyName() has already taken the "{". Comments and
            // strings are skipped as units, so braces inside them do not count. The name before
            // the block yields no token.
            while (!atEnd() && depth > 0) {
                const QChar d = peek();
                if (d == QLatin1Char('/') && peek(1) == QLatin1Char('*')) {
                    readComment();
                    continue;
                }
                if (d == QLatin1Char('"') || d == QLatin1Char('\'')) {
                    skipString(nullptr);
                    continue;
                }
                if (d == QLatin1Char('{'))
                    ++depth;
                else if (d == QLatin1Char('}'))
                    --depth;
                advance();
            }
            continue;
        }
        // Name and value are pushed independently: "color;" gives a Property without a Value, and
        // ": red" a Value without a Property. Consumers cannot rely on pairs.
        if (!name.isEmpty())
            push(CssTokenKind::Property, name, line);
        if (stop == QLatin1Char(':')) {
            bool any = false;
            int valueLine = m_line;
            const QString value = readValue(&any, &valueLine);
            // "color:;" yields no Value, while a quoted empty string yields a Value with empty
            // text.
            if (any)
                push(CssTokenKind::Value, value, valueLine);
        }
    }
    // Pushed even for empty text, so the list is never empty after parse(). A rule still open here
    // gets no SelectorEnd before it.
    push(CssTokenKind::End, QString(), m_line);
}
