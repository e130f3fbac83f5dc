/*
 * Turns command-line layer arguments and JSON stack files into layer descriptions, writes a stack
 * back out as JSON, and reads the values a preset file recalls. Both input forms pass each setting
 * through applyLayerSetting, so a key and its value mean the same in either. The parsers fill a
 * local object and assign the caller's result last, so a refused input leaves it as it was. They
 * check one layer or setting at a time; limits that concern the stack as a whole are tested by
 * checkStack, which they do not call. Failures come back as false with a message, and outer
 * functions prefix it with the argument, file or layer.
 */
#include "render/StackFile.h"

#include "untrusted/JsonReader.h"

#include "params/Parameters.h"
#include "untrusted/NumericText.h"
#include "state/Presets.h"

#include <charconv>
#include <cmath>
#include <set>

namespace tavrel::render
{

namespace
{
    // Both limits are enforced by readTextFile before a parser sees the text.
    constexpr juce::int64 maximumStackFileBytes = 1024 * 1024;
    constexpr juce::int64 maximumPresetFileBytes = 4 * 1024 * 1024; // the plug-in's own limit

    // A role's position in this list is its number in LayerSettings::manualRole, so reading a role
    // looks up the index and stackToJson looks up the name. Reordering the list would change what
    // stored numbers mean.
    const juce::StringArray roleNames (roleChoices.data(), (int) roleChoices.size());

    /** "gainMatch", "gain-match" and "GAIN_MATCH" are one key. */
    juce::String normaliseKey (const juce::String& key)
    {
        // "Gain_Match" becomes "gainmatch": the ends are trimmed, case is folded, then dashes,
        // underscores and inner spaces are dropped. Literals compared with the result must be
        // written in that form.
        return key.trim().toLowerCase().removeCharacters ("-_ ");
    }

    // The settings a layer can carry, whatever spelling the user chose. none stands for text that
    // is no known key, which parseLayerArgument relies on to find where the settings begin.
    enum class Key
    {
        none, file, name, program, preset, complement, preserve, role, gainMatch, delta, roleLock, bypass, leader
    };

    // Looks the normalised key up in a small table in which several spellings may lead to one Key,
    // such as "delta" and "deltalisten".
    Key keyOf (const juce::String& key)
    {
        // The texts must be lower case without dashes, underscores or spaces, since they are
        // compared with the output of normaliseKey; an entry written "gain-match" would never be
        // found.
        static const std::pair<const char*, Key> keys[] {
            { "file", Key::file },         { "name", Key::name },           { "program", Key::program },
            { "preset", Key::preset },     { "complement", Key::complement }, { "preserve", Key::preserve },
            { "role", Key::role },         { "manualrole", Key::role },     { "gainmatch", Key::gainMatch },
            { "delta", Key::delta },       { "deltalisten", Key::delta },   { "rolelock", Key::roleLock },
            { "bypass", Key::bypass },     { "leader", Key::leader },
        };
        const auto k = normaliseKey (key);
        for (const auto& [text, value] : keys)
            if (k == text)
                return value;
        return Key::none;
    }

    // The keys that may stand without a value on the command line. A new on/off setting has to be
    // added here as well as to the table and to the switch in applyLayerSetting, or its bare form
    // is refused as lacking a value.
    bool isSwitch (Key k)
    {
        return k == Key::gainMatch || k == Key::delta || k == Key::roleLock || k == Key::bypass || k == Key::leader;
    }

    /** What a value looks like in an error message. */
    juce::String shown (const juce::var& value)
    {
        // Text is quoted so that stray spaces or an empty value can be seen in the message. Other
        // values are printed as JSON on one line.
        if (value.isString())
            return "\"" + value.toString() + "\"";
        if (value.isVoid() || value.isUndefined())
            return "nothing";
        return juce::JSON::toString (value, true);
    }

    /** A path as the user wrote it: "~/" is the home folder (a shell does not expand it inside a
        layer argument), anything else is relative to the base folder unless absolute. */
    juce::File resolvePath (const juce::String& path, const juce::File& baseFolder)
    {
        // substring (2) drops the "~/". For a bare "~" it leaves an empty string, which gives the
        // home folder itself.
        if (path == "~" || path.startsWith ("~/") || (juce::File::getSeparatorChar() == '\\' && path.startsWith ("~\\")))
            return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (path.substring (2));
        // getChildFile returns an absolute path as it stands, so this one call covers both
        // absolute and relative input.
        const auto named = baseFolder.getChildFile (path);
        // A relative path written on Windows, with backslashes (Windows reads forward slashes
        // as well): on Linux the same folders, unless a file has that very name.
        if (juce::File::getSeparatorChar() == '/' && path.containsChar ('\\') && ! named.exists()
            && ! juce::File::isAbsolutePath (path) && ! (path.length() > 1 && path[1] == ':'))
            return baseFolder.getChildFile (path.replaceCharacter ('\\', '/'));
        // On Linux "kicks\a.wav" has become baseFolder/kicks/a.wav above, unless a file with the
        // backslash in its name exists. Paths that begin with a drive letter, such as "C:\a.wav",
        // are kept unchanged by the path[1] test.
        return named;
    }

    // A finite number from a JSON number or from text, or nothing. Booleans are refused, so true
    // does not pass for 1. Range checks are left to the caller.
    std::optional<double> numberOf (const juce::var& value)
    {
        if (value.isInt() || value.isInt64() || value.isDouble())
        {
            const double d = (double) value;
            return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
        }
        if (! value.isString())
            return std::nullopt;

        // "45%" and "45 %" are what the plug-in's own window shows for 0.45.
        auto text = value.toString().trim();
        // "45 %" loses its last character, "45 " is read as 45, and 45 / 100 gives 0.45. Without
        // the sign the text "45" stays 45, which applyLayerSetting then refuses for a 0 to 1
        // setting.
        if (text.endsWithChar ('%'))
        {
            const auto percent = numericValue (text.dropLastCharacters (1));
            return percent ? std::optional<double> (*percent / 100.0) : std::nullopt;
        }
        return numericValue (text);
    }

    // Three outcomes: on, off, or no value when the input is neither. Callers must test the
    // optional itself before reading it, since an engaged false is a valid answer.
    std::optional<bool> switchOf (const juce::var& value)
    {
        // A bare key on the command line ("leader") switches the setting on.
        if (value.isVoid())
            return true;
        if (value.isBool())
            return (bool) value;
        if (value.isInt() || value.isInt64())
        {
            // Integers other than 0 and 1 are refused rather than taken as true, so a mistyped
            // "leader": 2 is reported.
            const auto i = (juce::int64) value;
            return i == 0 || i == 1 ? std::optional<bool> (i == 1) : std::nullopt;
        }
        if (! value.isString())
            return std::nullopt;
        const auto text = value.toString().trim().toLowerCase();
        if (text == "on" || text == "true" || text == "yes" || text == "1")
            return true;
        if (text == "off" || text == "false" || text == "no" || text == "0")
            return false;
        return std::nullopt;
    }

    /** The text of a value that must be text, or nothing. */
    std::optional<juce::String> textOf (const juce::var& value)
    {
        // Numbers and booleans are not converted, so "name": 5 in a stack file is an error, while
        // "name": "5" is accepted. Text of spaces alone counts as nothing.
        if (! value.isString())
            return std::nullopt;
        const auto text = value.toString().trim();
        return text.isEmpty() ? std::nullopt : std::optional<juce::String> (text);
    }

    /** The shortest decimal that reads back as the float, so a saved 0.45f is written "0.45". */
    double shortestDouble (float v)
    {
        // The shortest form of a float fits easily in 32 characters, so the buffer cannot run out.
        // A plain cast of 0.45f to double would be printed as 0.449999988..., while going through
        // the text "0.45" gives the double nearest to 0.45.
        char text[32] {};
        const auto r = std::to_chars (text, text + sizeof (text), v);
        double shortest = 0.0;
        std::from_chars (text, r.ptr, shortest);
        return shortest;
    }

    /** A path for a stack file: relative to the stack's folder when the file is inside it or
        beside it, absolute otherwise, so the pair can be moved together. */
    juce::String pathFor (const juce::File& file, const juce::File& stackFolder)
    {
        // Relative paths with forward slashes, which both systems read, so that a stack and its
        // files saved on one system render on the other.
        const auto relative = file.getRelativePathFrom (stackFolder).replaceCharacter ('\\', '/');
        // With the stack in /s/a/b, /s/a/b/c/x.wav is written "c/x.wav" and /s/a/x.wav is written
        // "../x.wav". /s/x.wav would need "../../x.wav", so it is written in full. The other two
        // tests catch files with no relative path to the folder, such as those on another drive,
        // for which the full path comes back.
        if (relative.startsWith ("../../") || juce::File::isAbsolutePath (relative) || file.getFullPathName() == relative)
            return file.getFullPathName();
        return relative;
    }

    // Reads a whole file of at most limit bytes into text, accepting UTF-8 with or without a byte
    // order mark and UTF-16 with one. The argument what opens each message, for example "the stack
    // file". On failure text is left untouched.
    bool readTextFile (const juce::File& file, juce::int64 limit, const juce::String& what, juce::String& text,
                       juce::String& error)
    {
        const auto path = file.getFullPathName();
        // Folders are tested first because existsAsFile is false for them too, and the message
        // would otherwise say that the folder does not exist.
        if (file.isDirectory())
        {
            error = what + " " + path + " is a folder";
            return false;
        }
        if (! file.existsAsFile())
        {
            error = what + " " + path + " does not exist";
            return false;
        }
        // The size is checked before reading: a FIFO or a device reports 0 and might never end.
        const auto size = file.getSize();
        if (size <= 0)
        {
            error = what + " " + path + " is empty";
            return false;
        }
        if (size > limit)
        {
            error = what + " " + path + " is too large (" + juce::String (size) + " bytes)";
            return false;
        }
        juce::FileInputStream in (file);
        if (! in.openedOk())
        {
            error = what + " " + path + " cannot be read: " + in.getStatus().getErrorMessage();
            return false;
        }
        juce::MemoryBlock bytes;
        // One byte more than the limit is asked for, so a file that grew after its size was
        // checked shows up as too large instead of being cut off silently.
        in.readIntoMemoryBlock (bytes, (ssize_t) limit + 1);
        if ((juce::int64) bytes.getSize() > limit)
        {
            error = what + " " + path + " is too large";
            return false;
        }
        const auto* data = static_cast<const char*> (bytes.getData());
        const auto length = (int) bytes.getSize();
        // UTF-16 is recognised by its mark alone and has to be handled before the UTF-8 test
        // below, which its bytes would fail. createStringFromData reads the byte order from the
        // mark.
        if (length >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (data)
                            || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (data)))
        {
            text = juce::String::createStringFromData (data, length);
            return true;
        }
        // The three bytes of a UTF-8 mark are skipped so that they do not become the first
        // character the JSON or XML parser sees.
        const int start = length >= 3 && juce::CharPointer_UTF8::isByteOrderMark (data) ? 3 : 0;
        // Checked before conversion because fromUTF8 expects valid UTF-8; binary data, such as an
        // audio file given by mistake, normally stops here with a clear message.
        if (! juce::CharPointer_UTF8::isValidString (data + start, length - start))
        {
            error = what + " " + path + " is not text";
            return false;
        }
        text = juce::String::fromUTF8 (data + start, length - start);
        return true;
    }

    /** The first child of any type that carries this id: the child the plug-in's own preset
        loading picks, so a file that repeats an id means the same here. */
    const juce::XmlElement* firstChildWithId (const juce::XmlElement& root, const juce::String& id)
    {
        for (auto* child : root.getChildIterator())
            if (child->getStringAttribute ("id") == id)
                return child;
        return nullptr;
    }
} // namespace

//==============================================================================
int parseGroup (const juce::var& value)
{
    if (value.isInt() || value.isInt64())
    {
        // Compared as 64 bits before narrowing, so a huge JSON integer cannot wrap round into 1 to
        // 8.
        const auto g = (juce::int64) value;
        return g >= 1 && g <= 8 ? (int) g : 0;
    }
    if (! value.isString())
        return 0;
    // "Group c" becomes "GROUP C", then "C", and 'C' - 'A' + 1 gives 3. "group 3" and "3" end at
    // the same number through the digit test.
    auto text = value.toString().trim().toUpperCase();
    if (text.startsWith ("GROUP"))
        text = text.substring (5).trim();
    if (text.length() == 1 && text[0] >= 'A' && text[0] <= 'H')
        return 1 + (int) (text[0] - 'A');
    if (text.length() == 1 && text[0] >= '1' && text[0] <= '8')
        return (int) (text[0] - '0');
    return 0;
}

juce::String groupLetter (int group)
{
    // Group 3 gives 'A' + 2, which is "C". A number outside 1 to 8 gives "?", which parseGroup
    // reads back as 0, so a bad group written to a file is refused on reading.
    return group >= 1 && group <= 8 ? juce::String::charToString ((juce::juce_wchar) ('A' + group - 1)) : juce::String ("?");
}

// Sets the one field that key names and leaves the others alone. The file key is accepted here
// because stack files need it; parseLayerArgument refuses it beforehand. The layer is changed only
// when the value is good.
bool applyLayerSetting (LayerSettings& layer, const juce::String& key, const juce::var& value,
                        const juce::File& baseFolder, juce::String& error)
{
    const auto k = keyOf (key);
    // Returns false so that a case can report and leave in one statement.
    const auto bad = [&] (const juce::String& wanted)
    {
        error = "bad value " + shown (value) + " for " + key.trim() + ": " + wanted;
        return false;
    };

    // A void value is a key without "=". Unknown keys are let through so that they are reported as
    // unknown below rather than as lacking a value.
    if (value.isVoid() && ! isSwitch (k) && k != Key::none)
        return bad ("it needs a value (" + key.trim() + "=...)");

    switch (k)
    {
        case Key::none:
            error = "unknown setting \"" + key.trim()
                    + "\" (known: name, complement, preserve, role, gainmatch, delta, rolelock, bypass, leader, program, preset)";
            return false;

        case Key::file:
        case Key::preset:
        {
            const auto text = textOf (value);
            // Relative paths are resolved now, against the folder given, so the layer no longer
            // depends on where it was described.
            if (! text)
                return bad ("a file path");
            (k == Key::file ? layer.file : layer.preset) = resolvePath (*text, baseFolder);
            return true;
        }

        case Key::name:
        {
            const auto text = textOf (value);
            if (! text)
                return bad ("a name");
            layer.name = *text;
            return true;
        }

        case Key::program:
        {
            const auto text = textOf (value);
            if (! text)
                return bad ("a factory program's name, e.g. \"Kick Stack\"");
            // The name is stored as given; whether such a program exists is not checked here.
            layer.program = *text;
            return true;
        }

        case Key::complement:
        case Key::preserve:
        {
            const auto number = numberOf (value);
            // The ends 0 and 1 are allowed. The check is made on the double, before it is narrowed
            // to float.
            if (! number || *number < 0.0 || *number > 1.0)
                return bad ("a number from 0 to 1, or a percentage such as 45%");
            (k == Key::complement ? layer.complement : layer.preserve) = (float) *number;
            return true;
        }

        case Key::role:
        {
            // An integer is an index into roleNames, so 2 selects the third name. Text has to be
            // one of the names, in any case.
            if (value.isInt() || value.isInt64())
            {
                const auto i = (juce::int64) value;
                if (i < 0 || i > 3)
                    return bad ("Auto, Attack, Body or Tail");
                layer.manualRole = (int) i;
                return true;
            }
            const auto text = textOf (value);
            const int index = text ? roleNames.indexOf (*text, true) : -1;
            if (index < 0)
                return bad ("Auto, Attack, Body or Tail");
            layer.manualRole = index;
            return true;
        }

        case Key::gainMatch:
        case Key::delta:
        case Key::roleLock:
        case Key::bypass:
        case Key::leader:
        {
            const auto on = switchOf (value);
            if (! on)
                return bad ("on or off (true/false, yes/no, 1/0)");
            switch (k)
            {
                case Key::gainMatch: layer.gainMatch = *on; break;
                case Key::delta: layer.delta = *on; break;
                case Key::roleLock: layer.roleLock = *on; break;
                case Key::bypass: layer.bypass = *on; break;
                // The outer case labels admit five keys and four are handled above, so this can
                // only be leader.
                default: layer.leader = *on; break;
            }
            return true;
        }
    }
    // Not reached with the present keys, since each Key value returns inside the switch.
    return false;
}

bool parseLayerArgument (const juce::String& argument, const juce::File& baseFolder, LayerSettings& out,
                         juce::String& error)
{
    // The settings start at the first colon that is followed by a known key, so a file name
    // with a colon in it still works as long as no part after a colon looks like a setting.
    int split = -1;
    // In "C:\a.wav:role=Body" the text after the first colon, up to "=", is "\a.wav:role", which
    // is no key, so the search goes on. After the second colon it is "role", and the split falls
    // there.
    for (int i = argument.indexOfChar (':'); i >= 0; i = argument.indexOfChar (i + 1, ':'))
    {
        const auto first = argument.substring (i + 1).upToFirstOccurrenceOf (",", false, false);
        if (keyOf (first.upToFirstOccurrenceOf ("=", false, false)) != Key::none)
        {
            split = i;
            break;
        }
    }

    // No known key: if the whole argument names no file but what comes before a colon does, the
    // rest was meant as settings, and naming the unknown key helps more than "no such file".
    if (split < 0 && ! resolvePath (argument, baseFolder).exists())
        for (int i = argument.indexOfChar (':'); i >= 0 && split < 0; i = argument.indexOfChar (i + 1, ':'))
            if (resolvePath (argument.substring (0, i), baseFolder).existsAsFile())
                split = i;

    // The path is used as typed, since spaces may belong to a file name; trimming serves only to
    // tell whether anything was given.
    const auto path = split < 0 ? argument : argument.substring (0, split);
    if (path.trim().isEmpty())
    {
        error = "--layer " + argument + ": no audio file named";
        return false;
    }

    LayerSettings layer;
    layer.file = resolvePath (path, baseFolder);

    if (split >= 0)
    {
        // Holds normalised keys, so "gain-match=on,gainMatch=off" is refused instead of letting
        // the last one win.
        std::set<juce::String> seen;
        // Commas always separate settings, because no quote characters are passed to fromTokens.
        // Empty items, as in a trailing comma, are skipped.
        for (const auto& item : juce::StringArray::fromTokens (argument.substring (split + 1), ",", ""))
        {
            if (item.trim().isEmpty())
                continue;
            const bool hasValue = item.containsChar ('=');
            const auto key = item.upToFirstOccurrenceOf ("=", false, false).trim();
            // A bare key gives a void value, which turns a switch on. "name=" gives empty text
            // instead, which textOf refuses. Values are always text here, so numbers and switches
            // are read from their written form.
            const juce::var value = hasValue ? juce::var (item.fromFirstOccurrenceOf ("=", false, false).trim()) : juce::var();
            if (! seen.insert (normaliseKey (key)).second)
            {
                error = "--layer " + argument + ": " + key + " is given twice";
                return false;
            }
            if (keyOf (key) == Key::file)
            {
                error = "--layer " + argument + ": the file comes before the colon, not as a setting";
                return false;
            }
            if (! applyLayerSetting (layer, key, value, baseFolder, error))
            {
                // applyLayerSetting has put the reason in error; this puts the whole argument in
                // front of it, so the user can tell which --layer is meant.
                error = "--layer " + argument + ": " + error;
                return false;
            }
        }
    }

    // Done after the settings so that name=... takes precedence. "kicks/body.wav" without a name
    // becomes "body".
    if (layer.name.isEmpty())
        layer.name = layer.file.getFileNameWithoutExtension();
    out = layer;
    return true;
}

//==============================================================================
bool readStackFile (const juce::File& file, StackDescription& out, juce::String& error)
{
    juce::String text;
    if (! readTextFile (file, maximumStackFileBytes, "the stack file", text, error))
        return false;

    const auto where = "stack file " + file.getFullPathName() + ": ";
    juce::var root;
    const auto parsed = readJson (text, root);
    if (parsed.failed())
    {
        error = where + "not valid JSON (" + parsed.getErrorMessage() + ")";
        return false;
    }
    auto* object = root.getDynamicObject();
    if (object == nullptr || root.isArray())
    {
        error = where + "expected a JSON object with \"layers\"";
        return false;
    }

    StackDescription stack;
    // Paths in the file are relative to its own folder, not to the working directory, so a stack
    // can be run from anywhere.
    const auto folder = file.getParentDirectory();
    for (const auto& property : object->getProperties())
    {
        const auto key = normaliseKey (property.name.toString());
        if (key == "group")
        {
            stack.group = parseGroup (property.value);
            if (stack.group == 0)
            {
                error = where + "bad group " + shown (property.value) + ": A to H";
                return false;
            }
        }
        else if (key == "blocksize")
        {
            const auto n = numberOf (property.value);
            // The whole-number and range tests are made on the double, so the cast below is exact.
            // 512.5 fails because floor gives 512.
            if (! n || *n != std::floor (*n) || *n < minimumBlockSize || *n > maximumBlockSize)
            {
                error = where + "bad blockSize " + shown (property.value) + ": a whole number from "
                        + juce::String (minimumBlockSize) + " to " + juce::String (maximumBlockSize);
                return false;
            }
            stack.blockSize = (int) *n;
        }
        else if (key == "layers")
        {
            const auto* layers = property.value.getArray();
            if (layers == nullptr)
            {
                error = where + "\"layers\" must be a list";
                return false;
            }
            for (int i = 0; i < layers->size(); ++i)
            {
                const auto& entry = layers->getReference (i);
                // Layers are counted from 1 in messages, so the first entry is "layer 1".
                const auto layerWhere = where + "layer " + juce::String (i + 1) + ": ";
                auto* layerObject = entry.getDynamicObject();
                if (layerObject == nullptr || entry.isArray())
                {
                    error = layerWhere + "expected a JSON object";
                    return false;
                }
                LayerSettings layer;
                for (const auto& setting : layerObject->getProperties())
                {
                    if (! applyLayerSetting (layer, setting.name.toString(), setting.value, folder, error))
                    {
                        error = layerWhere + error;
                        return false;
                    }
                }
                // A default File means that no "file" setting was seen. This can be tested only
                // after the loop, because the keys may come in any order.
                if (layer.file == juce::File())
                {
                    error = layerWhere + "no \"file\"";
                    return false;
                }
                if (layer.name.isEmpty())
                    layer.name = layer.file.getFileNameWithoutExtension();
                stack.layers.push_back (layer);
            }
        }
        else
        {
            error = where + "unknown key \"" + property.name.toString() + "\" (known: group, blockSize, layers)";
            return false;
        }
    }

    // Catches both a missing "layers" key and an empty list.
    if (stack.layers.empty())
    {
        error = where + "no layers";
        return false;
    }
    out = stack;
    return true;
}

// Writes what readStackFile reads. Optional settings that were never given are left out, so that a
// later run still takes them from the program, the preset or the defaults instead of having them
// fixed.
juce::String stackToJson (const StackDescription& stack, const juce::File& stackFolder)
{
    juce::Array<juce::var> layers;
    for (const auto& l : stack.layers)
    {
        // DynamicObject is reference counted, and the var made from it below takes ownership, so
        // there is no delete.
        auto* o = new juce::DynamicObject();
        o->setProperty ("file", pathFor (l.file, stackFolder));
        o->setProperty ("name", l.name);
        if (l.program.isNotEmpty())
            o->setProperty ("program", l.program);
        if (l.preset != juce::File())
            o->setProperty ("preset", pathFor (l.preset, stackFolder));
        if (l.complement)
            o->setProperty ("complement", shortestDouble (*l.complement));
        if (l.preserve)
            o->setProperty ("preserve", shortestDouble (*l.preserve));
        // Written by name rather than by number. The stored index has to be a valid position in
        // roleNames, which applyLayerSetting ensures for values that come through it.
        if (l.manualRole)
            o->setProperty ("role", roleNames[*l.manualRole]);
        if (l.gainMatch)
            o->setProperty ("gainMatch", *l.gainMatch);
        if (l.delta)
            o->setProperty ("delta", *l.delta);
        if (l.roleLock)
            o->setProperty ("roleLock", *l.roleLock);
        if (l.bypass)
            o->setProperty ("bypass", *l.bypass);
        // leader is a plain bool with no "not given" state, so it is always written.
        o->setProperty ("leader", l.leader);
        layers.add (juce::var (o));
    }

    auto* root = new juce::DynamicObject();
    root->setProperty ("group", groupLetter (stack.group));
    root->setProperty ("blockSize", stack.blockSize);
    root->setProperty ("layers", layers);
    return juce::JSON::toString (juce::var (root)) + "\n";
}

// Stops at the first problem found. It repeats the group and block size tests because a stack may
// be built from command-line arguments without passing through readStackFile.
bool checkStack (const StackDescription& stack, juce::String& error)
{
    if (stack.layers.empty())
    {
        error = "no layers: give one --layer per layer, a --stack file or --demo";
        return false;
    }
    if ((int) stack.layers.size() > maximumLayers)
    {
        error = juce::String ((int) stack.layers.size()) + " layers: one group holds at most " + juce::String (maximumLayers);
        return false;
    }
    if (stack.group < 1 || stack.group > 8)
    {
        error = "bad group: A to H";
        return false;
    }
    if (stack.blockSize < minimumBlockSize || stack.blockSize > maximumBlockSize)
    {
        error = "bad block size " + juce::String (stack.blockSize) + ": " + juce::String (minimumBlockSize) + " to "
                + juce::String (maximumBlockSize) + " samples";
        return false;
    }

    std::set<juce::String> names;
    int leaders = 0;
    for (const auto& l : stack.layers)
    {
        // The name becomes <name>.wav and <name>.delta.wav in the output folder.
        const auto& n = l.name;
        // A layer called "kick.delta" would be written to kick.delta.wav, the same file as the
        // delta output of a layer called "kick", so that ending is refused in any case. Slashes
        // would lead out of the output folder or into another one.
        if (n.isEmpty() || n.startsWithChar ('.') || n.containsAnyOf ("/\\") || n.length() > 100
            || n.containsChar ((juce::juce_wchar) 0) || n.endsWithIgnoreCase (".delta"))
        {
            error = "layer name \"" + n + "\" cannot name an output file (no slashes, no leading dot, not ending in .delta)";
            return false;
        }
        // Compared in lower case because "Kick" and "kick" are one file on file systems that
        // ignore case, where the second would overwrite the first.
        if (! names.insert (n.toLowerCase()).second)
        {
            error = "two layers are named \"" + n + "\": give each a name of its own (name=...)";
            return false;
        }
        leaders += l.leader ? 1 : 0;
    }
    // A stack without a Leader passes.
    if (leaders > 1)
    {
        error = "more than one layer is Leader: a group has one Leader at most";
        return false;
    }
    return true;
}

//==============================================================================
namespace
{
    /** A bare processor with the plug-in's own parameter layout, for the plug-in's own preset
        loader to work on: whatever that loader accepts or refuses is the rule, not a copy of it. */
    class PresetProbe : public juce::AudioProcessor
    {
    public:
        // The parameters register themselves with the processor, and the layout has to be the
        // plug-in's own so that ids, ranges and steps match what its loader expects.
        PresetProbe() : parameters (*this, nullptr, "Tavrel", createParameterLayout()) {}

        // The overrides below are the least AudioProcessor demands. The probe is used here for its
        // parameters alone and is never asked to process audio.
        const juce::String getName() const override { return "Tavrel preset probe"; }
        void prepareToPlay (double, int) override {}
        void releaseResources() override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

        juce::AudioProcessorValueTreeState parameters;
    };

    /** Why a preset is refused, in detail, by the rule the plug-in documents for its presets. */
    bool diagnosePreset (const juce::File& file, juce::String& error)
    {
        juce::String text;
        if (! readTextFile (file, maximumPresetFileBytes, "the preset", text, error))
            return false;

        const auto where = file.getFullPathName() + ": ";

        // Parsed from the text, not the file, so a document type declaration cannot make the parser
        // open other files.
        juce::XmlDocument document (text);
        const auto root = document.getDocumentElement();
        if (root == nullptr)
        {
            error = where + "not an XML document (" + document.getLastParseError() + ")";
            return false;
        }
        if (! root->hasTagName ("Tavrel"))
        {
            error = where + "not a Tavrel preset (its root is <" + root->getTagName() + ">)";
            return false;
        }
        // A preset without the attribute counts as version 0 and is accepted.
        const auto version = root->getStringAttribute ("stateVersion", "0").trim();
        if (version != "0" && version != "1")
        {
            error = where + "unsupported stateVersion \"" + version + "\"";
            return false;
        }

        for (size_t i = 0; i < PresetValues::ids.size(); ++i)
        {
            const juce::String id (PresetValues::ids[i]);
            // Each id in PresetValues::ids must have a range, because the pointer is dereferenced
            // further down; the jassert checks this in debug builds.
            const auto* range = findParameterRange (id);
            jassert (range != nullptr);
            const auto* child = firstChildWithId (*root, id);
            if (child == nullptr || ! child->hasAttribute ("value"))
            {
                error = where + "no value for " + id;
                return false;
            }
            const auto valueText = child->getStringAttribute ("value");
            const auto number = numericValue (valueText);
            if (! number)
            {
                error = where + "the value of " + id + " is not a number: \"" + valueText + "\"";
                return false;
            }
            // The float limits are widened to double, so the number is compared as written in the
            // file, without being rounded to float first. Both limits are allowed.
            if (*number < (double) range->minimum || *number > (double) range->maximum)
            {
                error = where + "the value of " + id + " is out of range (" + valueText + ", expected "
                        + juce::String (range->minimum) + " to " + juce::String (range->maximum) + ")";
                return false;
            }
        }
        return true;
    }
} // namespace

bool readPresetFile (const juce::File& file, PresetValues& out, juce::String& error)
{
    juce::String reason;
    // Run first, but its result serves only to choose the message. A preset that the loader
    // accepts is accepted even if the diagnosis found something to say.
    const bool passes = diagnosePreset (file, reason);

    // The plug-in's own loader decides; the diagnosis above only says why in more words.
    PresetProbe probe;
    // A value returned by loadPresetFile means refusal. The probe is new for each call, so nothing
    // from an earlier preset can remain in it.
    if (Presets::loadPresetFile (probe.parameters, file).has_value())
    {
        // If the diagnosis found nothing wrong, the plug-in's general message is used, with the
        // path in front.
        error = passes ? file.getFullPathName() + ": " + Presets::couldNotBeLoaded().text : reason;
        return false;
    }

    // The values as the plug-in took them (snapped to its steps), in real units.
    for (size_t i = 0; i < PresetValues::ids.size(); ++i)
    {
        // The raw value is in real units, not the 0 to 1 form a host sees, and must be read after
        // loading. The pointer is null for an unknown id.
        const auto* value = probe.parameters.getRawParameterValue (PresetValues::ids[i]);
        if (value == nullptr)
        {
            error = juce::String ("the plug-in has no parameter ") + PresetValues::ids[i];
            return false;
        }
        out.values[i] = value->load();
    }
    return true;
}

} // namespace tavrel::render
