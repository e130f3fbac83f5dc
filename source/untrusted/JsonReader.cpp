/*
 * Turns JSON text into a juce::var by recursive descent over the text's UTF-8 bytes, or into a
 * failure that names a line and column. One cursor moves through the text: each read function
 * starts with it on the first character of its construct and, on success, leaves it just past the
 * last. A false return means the message is already set, and callers hand it up at once, so the
 * first failure is the one reported. Numbers are only delimited here; the functions in NumericText
 * convert them.
 */
#include "untrusted/JsonReader.h"

#include "untrusted/NumericText.h"

#include <limits>
#include <string_view>

namespace tavrel::render
{

namespace
{
    // The outermost value is read at depth 0 and each object or array adds one, so 64 nested
    // brackets pass and the 65th fails. The limit bounds the recursion, as every level costs a
    // readValue frame and a readObject or readArray frame.
    constexpr int maximumDepth = 64;

    // Keeps a view and not a copy, so the text it was made from must outlive it. One Reader serves
    // one document, since nothing puts the cursor back to the start.
    class Reader
    {
    public:
        explicit Reader (std::string_view textToRead) : text (textToRead) {}

        // On failure `result` may hold a half-read value: text that breaks off after {"a":1 leaves
        // an object with that one property. Callers must not use it then.
        bool readDocument (juce::var& result)
        {
            skipWhiteSpace();
            if (! readValue (result, 0))
                return false;
            skipWhiteSpace();
            // Only white space may follow the value, so "1 2" reads the 1 and fails at the 2. As
            // fail() returns false, the expression sets the message and gives the answer in one
            // go.
            return pos == text.size() || fail ("unexpected text after the end");
        }

        juce::String error() const { return message; }

    private:
        std::string_view text;
        size_t pos = 0;
        juce::String message;

        bool fail (const juce::String& what)
        {
            int line = 1, column = 1;
            for (size_t i = 0; i < pos && i < text.size(); ++i)
            {
                if (text[i] == '\n')
                {
                    ++line;
                    column = 1;
                }
                else if ((text[i] & 0xc0) != 0x80) // count characters, not UTF-8 bytes
                {
                    ++column;
                }
            }
            message = what + " at line " + juce::String (line) + ", column " + juce::String (column);
            return false;
        }

        // At the end this gives a zero character, which matches nothing the grammar looks for, so
        // digit loops and comparisons stop there without a bounds check of their own. A zero
        // character inside the text looks the same, so the end itself is tested with atEnd().
        char peek() const noexcept { return pos < text.size() ? text[pos] : '\0'; }
        bool atEnd() const noexcept { return pos >= text.size(); }

        void skipWhiteSpace() noexcept
        {
            while (! atEnd() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
                ++pos;
        }

        // The first character is enough to tell the kinds of value apart. `depth` is the number of
        // containers already open around this value. White space is not skipped here: callers must
        // have done it.
        bool readValue (juce::var& result, int depth)
        {
            if (atEnd())
                return fail ("unexpected end of text");

            switch (peek())
            {
                case '{': return readObject (result, depth + 1);
                case '[': return readArray (result, depth + 1);
                case '"':
                {
                    juce::String s;
                    if (! readString (s))
                        return false;
                    result = s;
                    return true;
                }
                case 't': return readWord ("true", juce::var (true), result);
                case 'f': return readWord ("false", juce::var (false), result);
                case 'n': return readWord ("null", juce::var(), result);
                default:
                    if (peek() == '-' || (peek() >= '0' && peek() <= '9'))
                        return readNumber (result);
                    return fail ("unexpected character");
            }
        }

        bool readWord (std::string_view word, const juce::var& value, juce::var& result)
        {
            // substr stops at the end of the text, so a cut-off "tru" simply compares unequal.
            // Only the word's own length is looked at: in "truex" the word is taken, and the x is
            // refused by whichever function reads on.
            if (text.substr (pos, word.size()) != word)
                return fail ("unexpected word");
            pos += word.size();
            result = value;
            return true;
        }

        bool readObject (juce::var& result, int depth)
        {
            if (depth > maximumDepth)
                return fail ("nested too deeply");
            ++pos; // '{'
            auto* object = new juce::DynamicObject();
            // The var takes a counted reference at once, so an early return needs no clean-up, and
            // the raw pointer stays good for as long as `result` holds the object.
            result = juce::var (object);

            skipWhiteSpace();
            if (peek() == '}')
            {
                ++pos;
                return true;
            }
            for (;;)
            {
                // A comma leads back here, where a key is required, so a trailing comma as in
                // {"a":1,} is refused.
                skipWhiteSpace();
                if (peek() != '"')
                    return fail ("expected a key in quotes");
                juce::String key;
                if (! readString (key))
                    return false;
                // JSON allows an empty key, but a juce::Identifier must not be empty, so it has to
                // be refused before one is made below.
                if (key.isEmpty())
                    return fail ("empty key");
                skipWhiteSpace();
                if (peek() != ':')
                    return fail ("expected ':'");
                ++pos;
                skipWhiteSpace();
                juce::var value;
                // The depth goes on unchanged, because readValue adds one only when the value is
                // itself a container.
                if (! readValue (value, depth))
                    return false;
                object->setProperty (juce::Identifier (key), value);
                skipWhiteSpace();
                if (peek() == ',')
                {
                    ++pos;
                    continue;
                }
                if (peek() == '}')
                {
                    ++pos;
                    return true;
                }
                return fail ("expected ',' or '}'");
            }
        }

        // Items gather in a local array that is handed over at the closing bracket, so a failed
        // array leaves `result` as it was, unlike readObject, which fills its result as it goes.
        bool readArray (juce::var& result, int depth)
        {
            if (depth > maximumDepth)
                return fail ("nested too deeply");
            ++pos; // '['
            juce::Array<juce::var> items;

            skipWhiteSpace();
            if (peek() == ']')
            {
                ++pos;
                result = items;
                return true;
            }
            for (;;)
            {
                skipWhiteSpace();
                juce::var value;
                // After a comma a ']' is no value, so "[1,]" fails here.
                if (! readValue (value, depth))
                    return false;
                items.add (value);
                skipWhiteSpace();
                if (peek() == ',')
                {
                    ++pos;
                    continue;
                }
                if (peek() == ']')
                {
                    ++pos;
                    result = items;
                    return true;
                }
                return fail ("expected ',' or ']'");
            }
        }

        static int hexValue (char c) noexcept
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            // Setting bit 0x20 turns an upper-case letter into its lower-case one: 'F' (0x46)
            // becomes 'f' (0x66), and 0x66 - 0x61 + 10 gives 15.
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
                return (c | 0x20) - 'a' + 10;
            return -1;
        }

        // Takes exactly four digits and leaves the cursor behind them, so "00e95" yields 0xe9 and
        // the 5 stays as ordinary text. The end of the text counts as a missing digit, since
        // peek() then gives zero.
        bool readHex4 (uint32_t& code)
        {
            code = 0;
            for (int k = 0; k < 4; ++k)
            {
                const int h = hexValue (peek());
                if (h < 0)
                    return fail ("expected four hexadecimal digits");
                code = code * 16 + (uint32_t) h;
                ++pos;
            }
            return true;
        }

        // Reads keys and text values alike. Bytes are collected first and decoded together at the
        // end, because one character may span several bytes and they are copied one at a time.
        bool readString (juce::String& result)
        {
            ++pos; // opening quote
            juce::MemoryOutputStream utf8;
            for (;;)
            {
                if (atEnd())
                    return fail ("unterminated text");
                const char c = text[pos];
                if (c == '"')
                {
                    ++pos;
                    break;
                }
                // The cast is needed where char is signed: the bytes of a multi-byte character
                // would be negative there and pass for control characters.
                if ((unsigned char) c < 0x20)
                    return fail ("control character in text");
                if (c != '\\')
                {
                    utf8.writeByte (c);
                    ++pos;
                    continue;
                }

                ++pos;
                const char e = peek();
                ++pos;
                switch (e)
                {
                    case '"':  utf8.writeByte ('"'); break;
                    case '\\': utf8.writeByte ('\\'); break;
                    case '/':  utf8.writeByte ('/'); break;
                    case 'b':  utf8.writeByte ('\b'); break;
                    case 'f':  utf8.writeByte ('\f'); break;
                    case 'n':  utf8.writeByte ('\n'); break;
                    case 'r':  utf8.writeByte ('\r'); break;
                    case 't':  utf8.writeByte ('\t'); break;
                    case 'u':
                    {
                        uint32_t code = 0;
                        if (! readHex4 (code))
                            return false;
                        // A low half is valid only straight after a high one, and the branch below
                        // consumes that pair together, so one met here stands alone.
                        if (code >= 0xdc00 && code <= 0xdfff)
                            return fail ("unpaired surrogate");
                        if (code >= 0xd800 && code <= 0xdbff)
                        {
                            uint32_t low = 0;
                            if (text.substr (pos, 2) != "\\u")
                                return fail ("unpaired surrogate");
                            pos += 2;
                            if (! readHex4 (low))
                                return false;
                            if (low < 0xdc00 || low > 0xdfff)
                                return fail ("unpaired surrogate");
                            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                        }
                        if (code == 0)
                            return fail ("zero character in text");
                        // Written as UTF-8, the same form as the bytes copied straight from the
                        // text, so both kinds decode together.
                        utf8 << juce::String::charToString ((juce::juce_wchar) code);
                        break;
                    }
                    default:
                        --pos;
                        return fail ("unknown escape");
                }
            }
            result = juce::String::fromUTF8 (static_cast<const char*> (utf8.getData()), (int) utf8.getDataSize());
            return true;
        }

        // The grammar is walked here before converting because the number readers are more
        // lenient: decimalValue takes ".5" and "1." and wholeNumberValue takes "01", none of which
        // is JSON.
        bool readNumber (juce::var& result)
        {
            // The JSON grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
            const size_t start = pos;
            // Returns how many digits it stepped over, so 0 means a required digit is missing.
            const auto digitsFrom = [this]
            {
                const size_t first = pos;
                while (peek() >= '0' && peek() <= '9')
                    ++pos;
                return pos - first;
            };

            if (peek() == '-')
                ++pos;
            const size_t integerStart = pos;
            const size_t integerDigits = digitsFrom();
            if (integerDigits == 0)
                return fail ("bad number");
            if (integerDigits > 1 && text[integerStart] == '0')
                return fail ("bad number (leading zero)");

            // A point or an exponent makes a double even of a whole value: "1000" becomes an int,
            // while "1000.0" and "1e3" become doubles.
            bool whole = true;
            if (peek() == '.')
            {
                ++pos;
                whole = false;
                if (digitsFrom() == 0)
                    return fail ("bad number");
            }
            if (peek() == 'e' || peek() == 'E')
            {
                ++pos;
                whole = false;
                if (peek() == '+' || peek() == '-')
                    ++pos;
                if (digitsFrom() == 0)
                    return fail ("bad number");
            }

            const auto token = text.substr (start, pos - start);
            if (whole)
            {
                // There is no value when the digits exceed 64 bits, and such a number falls
                // through to decimalValue: 9223372036854775808 becomes a double.
                if (const auto i = wholeNumberValue (juce::String (token.data(), token.size())))
                {
                    // The narrower type goes first, as a var keeps int and int64 apart: 2147483647
                    // is stored as an int, 2147483648 as an int64.
                    if (*i >= std::numeric_limits<int>::min() && *i <= std::numeric_limits<int>::max())
                        result = (int) *i;
                    else
                        result = (juce::int64) *i;
                    return true;
                }
            }
            const auto value = decimalValue (token);
            if (! value)
                return fail ("bad number");
            result = *value;
            return true;
        }
    };
} // namespace

juce::Result readJson (const juce::String& text, juce::var& result)
{
    // This has to be a named variable, because the reader keeps a view into it and a temporary
    // would be gone before reading starts.
    const auto utf8 = text.toStdString();
    Reader reader (utf8);
    // Reading into a local value keeps the caller's `result` untouched on failure, as the reader
    // may leave a half-filled object behind.
    juce::var value;
    if (! reader.readDocument (value))
        return juce::Result::fail (reader.error());
    result = value;
    return juce::Result::ok();
}

} // namespace tavrel::render
