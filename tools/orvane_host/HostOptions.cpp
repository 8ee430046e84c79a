/*
 * Turns orvane_host's arguments into a HostOptions and holds the usage text printed for them.
 * parseHostOptions walks the arguments once: flags take no value, every other known option takes
 * the argument after it, and numeric options go through readNumber, which adds an inclusive range
 * to parseNumber's strict decimal check. After the walk it checks what must be present, unless
 * help was asked for.
 */
#include "HostOptions.h"

#include <cmath>
#include <cstdlib>

const char* const hostUsage =
    "usage: orvane_host --plugin <bundle.vst3> --out <out.wav> [--modulator <audio>]\n"
    "                   [--midi <file.mid> | --chord 57,60,64] [--seconds 4] [--rate 48000] [--block 256]\n"
    "                   [--state <file>] [--preset \"Bank/Name\" | --preset \"Name\"] [--set ID=VALUE ...]\n"
    "                   [--save-state <file>]\n"
    "       orvane_host --plugin <bundle.vst3> --list-presets\n"
    "\n"
    "  --midi <file.mid>    play a MIDI file; its program changes select the plug-in's programs\n"
    "  --state <file>       restore a saved plug-in state first (as --save-state writes it)\n"
    "  --preset <name>      then load a preset, as \"Bank/Name\" or by its name alone\n"
    "  --set ID=VALUE       then set a parameter by its ID to a real value (repeatable),\n"
    "                       for example --set OutputGain=0.5 --set VocRel=20\n"
    "  --save-state <file>  write the plug-in's state as set up, before rendering\n"
    "  --list-presets       print every preset as \"Bank/Name\" and exit\n";

// Accepts "48000", "-1.5" or "1e3"; rejects "0x10" and "inf" by their characters, "1.2.3" and a
// lone "-" because strtod stops before the end, and "1e400" because it overflows to infinity.
bool parseNumber (const juce::String& text, double& value)
{
    // Only what a decimal number is made of: strtod alone would also take "inf", "nan" and
    // hexadecimal.
    if (text.isEmpty() || text.length() > 64 || ! text.containsOnly ("0123456789+-.eE"))
        return false;

    // Every character allowed above is ASCII, so the std::string's byte count equals the text's
    // length and end can be checked against it.
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    value = std::strtod (utf8.c_str(), &end);
    return end == utf8.c_str() + utf8.size() && std::isfinite (value);
}

namespace
{
// Both bounds are inclusive; on failure the message names the option, both bounds and the rejected
// text.
bool readNumber (const juce::String& option, const juce::String& text, double minimum, double maximum,
                 double& value, juce::String& error)
{
    if (! parseNumber (text, value) || value < minimum || value > maximum)
    {
        error = option + " takes a number from " + juce::String (minimum) + " to " + juce::String (maximum)
              + ", not \"" + text + "\"";
        return false;
    }

    return true;
}
} // namespace

bool parseHostOptions (const juce::StringArray& args, HostOptions& options, juce::String& error)
{
    const juce::StringArray valued { "--plugin", "--out", "--modulator", "--midi", "--chord", "--seconds", "--rate",
                                     "--block", "--preset", "--set", "--state", "--save-state" };
    // Each valued option given, for the duplicate check and for the --chord test after the loop.
    juce::StringArray seen;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& option = args[i];

        // Flags are set through the chosen reference and take no value, so repeating one is
        // allowed.
        if (option == "--list-presets" || option == "--help" || option == "-h")
        {
            (option == "--list-presets" ? options.listPresets : options.help) = true;
            continue;
        }

        if (! valued.contains (option))
        {
            error = "Unknown option \"" + option + "\"";
            return false;
        }

        if (i + 1 >= args.size())
        {
            error = option + " needs a value";
            return false;
        }

        if (option != "--set" && seen.contains (option))
        {
            error = option + " is given twice";
            return false;
        }

        seen.add (option);
        // Skips the value, so an argument such as "--seconds" right after "--out" becomes the
        // output path, not an option.
        const auto& value = args[++i];
        double number = 0.0;

        if (option == "--plugin") options.plugin = value;
        else if (option == "--out") options.out = value;
        else if (option == "--modulator") options.modulator = value;
        else if (option == "--midi") options.midi = value;
        else if (option == "--chord") options.chord = value;
        else if (option == "--preset") options.preset = value;
        else if (option == "--set") options.settings.add (value);
        else if (option == "--state") options.stateIn = value;
        else if (option == "--save-state") options.stateOut = value;
        else if (option == "--seconds")
        {
            if (! readNumber (option, value, 0.001, 3600.0, number, error))
                return false;

            options.seconds = number;
        }
        else if (option == "--rate")
        {
            if (! readNumber (option, value, 8000.0, 384000.0, number, error))
                return false;

            options.rate = number;
        }
        else if (option == "--block")
        {
            // A value in range but not whole, such as "256.5", gets the same whole-number message
            // as one out of range.
            if (! readNumber (option, value, 1.0, 8192.0, number, error) || number != std::floor (number))
            {
                error = "--block takes a whole number from 1 to 8192, not \"" + value + "\"";
                return false;
            }

            options.block = (int) number;
        }
    }

    // Help needs nothing else, so "--help" alone succeeds.
    if (options.help)
        return true;

    if (options.plugin.isEmpty())
    {
        error = "--plugin is missing";
        return false;
    }

    // Listing presets renders nothing, so it needs no --out.
    if (! options.listPresets && options.out.isEmpty())
    {
        error = "--out is missing";
        return false;
    }

    // --chord is tested by whether it was given, since its field already holds a default chord.
    if (options.midi.isNotEmpty() && seen.contains ("--chord"))
    {
        error = "--midi and --chord exclude each other";
        return false;
    }

    return true;
}
