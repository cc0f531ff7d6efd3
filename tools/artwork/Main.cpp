// k417_artwork: draws the editor's artwork and writes one PNG per image.
//
//   k417_artwork <output folder> <sans> <sans bold> <condensed> <condensed bold> [--only <text>]
//
// The four font files are only used to print legends into the images. The
// output depends on nothing but the program and these files, so two runs give
// identical bytes.

#include "Canvas.h"
#include "Faceplate.h"
#include "Knobs.h"
#include "Meters.h"
#include "Switches.h"

#include <iostream>
#include <thread>

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "k417_artwork: " << message << std::endl;
        return 1;
    }

    bool writePng (const juce::File& file, const juce::Image& image)
    {
        juce::MemoryOutputStream bytes;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, bytes))
            return false;
        return file.replaceWithData (bytes.getData(), bytes.getDataSize());
    }
}

int main (int argc, char* argv[])
{
    // Brings JUCE up and down properly, so its caches (fonts, glyphs) are
    // released at exit rather than reported as leaks in debug builds.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    struct ReleaseFonts
    {
        ~ReleaseFonts()
        {
            art::typefaces() = {};
            juce::Typeface::clearTypefaceCache();
        }
    } releaseFonts;

    if (argc < 6)
        return fail (
            "usage: k417_artwork <output folder> <sans> <sans bold> <condensed> <condensed bold> [--only <text>]");

    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::String only;
    for (int i = 6; i + 1 < argc; ++i)
        if (juce::String (argv[i]) == "--only")
            only = argv[i + 1];

    auto font = [] (const char* path) { return juce::File::getCurrentWorkingDirectory().getChildFile (path); };
    if (! art::loadTypefaces (font (argv[2]), font (argv[3]), font (argv[4]), font (argv[5])))
        return fail ("cannot load the fonts");

    if (! outDir.createDirectory())
        return fail ("cannot create " + outDir.getFullPathName());

    // The text-free strips are the bulk of the work; they are drawn on their
    // own threads. Text goes through one thread only, as the font engine's
    // glyph loading is not meant to be shared between threads.
    art::Outputs knobs, needles, rest;
    std::thread knobThread ([&] { knobs = art::renderKnobStrips(); });
    std::thread needleThread ([&] { needles = art::renderNeedleStrips(); });

    rest = art::renderFaceplate();
    for (auto& o : art::renderSwitches())
        rest.push_back (std::move (o));
    for (auto& o : art::renderMeterParts())
        rest.push_back (std::move (o));
    for (auto& o : art::renderScrews())
        rest.push_back (std::move (o));

    knobThread.join();
    needleThread.join();

    art::Outputs all;
    for (auto* list : { &rest, &knobs, &needles })
        for (auto& o : *list)
            all.push_back (std::move (o));

    // Writing is spread over threads too; each file is independent.
    std::vector<std::thread> writers;
    std::atomic<bool> ok { true };
    const size_t numWriters = 6;
    for (size_t w = 0; w < numWriters; ++w)
        writers.emplace_back (
            [&, w]
            {
                for (size_t i = w; i < all.size(); i += numWriters)
                {
                    const auto& o = all[i];
                    if (only.isNotEmpty() && ! o.fileName.contains (only))
                        continue;
                    if (! o.image.isValid() || ! writePng (outDir.getChildFile (o.fileName), o.image))
                        ok = false;
                }
            });
    for (auto& t : writers)
        t.join();

    if (! ok)
        return fail ("cannot write the images into " + outDir.getFullPathName());

    return 0;
}
