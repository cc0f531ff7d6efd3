/*
 * Renders a fixed synthetic signal through the compressor engine once per settings row and checks
 * the result in two ways. The first test reduces each render to a few figures and compares them
 * with a stored row found by position. The second renders each row twice, with wide instructions
 * allowed and disallowed, and compares the raw bytes. Every render builds its own engine and
 * derives its input from the sample index alone, so no state passes between cases and a repeated
 * run sees identical input.
 */
#include <gtest/gtest.h>

#include "dsp/CompressorEngine.h"
#include "dsp/CpuFeatures.h"

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

// Pinned output of the compressor engine for a table of settings. Every
// rework of the per-sample loop or of the oversamplers must reproduce these
// figures: the energy to within 1e-12 of itself, the peak and the sampled
// values to within 1e-12 of the output's peak. The hash (of the output's
// bits) is what the engine gave with the C library's exp and log; the loop's
// own two-lane exp and log differ from those by a unit in the last place
// now and then, so the hash is printed with a mismatching row but not
// compared. On a mismatch the test prints the row it got.
namespace
{
    // One row of settings, passed by render to the engine's setters. Rows are
    // aggregate-initialised by position, so a field inserted or moved here shifts the values in
    // every row of the table below.
    struct ReferenceCase
    {
        const char* name;
        double rate;
        int channels;
        // Largest block handed to the engine; the last block of a render is shorter when the
        // length is not a multiple. It also shapes the order of the rendered output, so changing
        // it moves the sampled values.
        int block;
        // Oversampling mode 0 to 3, where 0 runs at the base rate. The factor depends on the rate
        // as well: mode 2 processes at 192 kHz from 48 kHz but at 352.8 kHz from 44.1 kHz.
        int mode;
        int detector; // 0 feed-forward, 1 feedback
        bool externalKey;
        // ratio and window are switch positions rather than quantities, and ratio 5 is the linear
        // setting that does not reduce. vth is in dB and a lower value drives harder: -10 gives 10
        // - (-10) = 20 dB of gain. release is in milliseconds, link runs from 0 (independent
        // channels) to 1 (shared level), and keyHighPass is in Hz with 0 for off.
        float ratio, vth, release, window, link, keyHighPass;
        bool driveOn;
        float driveAmount;
        float output;
        bool changeMidway; // Vth, Output and Drive move half-way through
    };

    // Serves both as a stored row and as the result of summarise, so a fresh render and its
    // reference have the same shape.
    struct Pinned
    {
        std::uint64_t hash;
        double energy;
        double peak;
        double samples[8];
    };

    // Must equal the length of Pinned::samples, because the loops that fill, print and compare
    // that array all run to this count.
    constexpr int numPicks = 8;

    // The first four rows differ only in the oversampling mode, so a mismatch in just some of them
    // points at an oversampler rather than at the shared loop.
    const ReferenceCase cases[] = {
        { "fb-os0-48k", 48000.0, 2, 512, 0, 1, false, 2.0f, -10.0f, 120.0f, 2.0f, 1.0f, 60.0f, true, 60.0f, 0.0f,
          false },
        { "fb-os1-48k", 48000.0, 2, 512, 1, 1, false, 2.0f, -10.0f, 120.0f, 2.0f, 1.0f, 60.0f, true, 60.0f, 0.0f,
          false },
        { "fb-os2-48k", 48000.0, 2, 512, 2, 1, false, 2.0f, -10.0f, 120.0f, 2.0f, 1.0f, 60.0f, true, 60.0f, 0.0f,
          false },
        { "fb-os3-48k", 48000.0, 2, 512, 3, 1, false, 2.0f, -10.0f, 120.0f, 2.0f, 1.0f, 60.0f, true, 60.0f, 0.0f,
          false },
        { "fb-os3-96k", 96000.0, 2, 512, 3, 1, false, 2.0f, -10.0f, 100.0f, 2.0f, 1.0f, 60.0f, true, 60.0f, 0.0f,
          false },
        { "ff-limit-stock-44k", 44100.0, 2, 512, 0, 0, false, 0.0f, -20.0f, 40.0f, 0.0f, 0.5f, 0.0f, false, 0.0f, 2.0f,
          false },
        { "ff-unlinked-os2-44k", 44100.0, 2, 300, 2, 0, false, 3.0f, -25.0f, 300.0f, 5.0f, 0.0f, 120.0f, true, 100.0f,
          -4.0f, false },
        { "key-os1-48k", 48000.0, 2, 512, 1, 0, true, 1.0f, -15.0f, 80.0f, 1.0f, 0.7f, 30.0f, false, 0.0f, 0.0f,
          false },
        { "mono-fb-os0-48k", 48000.0, 1, 512, 0, 1, false, 2.0f, -10.0f, 120.0f, 3.0f, 1.0f, 60.0f, true, 30.0f, 0.0f,
          false },
        { "mono-ff-os3-44k", 44100.0, 1, 256, 3, 0, false, 4.0f, -5.0f, 60.0f, 4.0f, 1.0f, 0.0f, false, 0.0f, 0.0f,
          false },
        { "linear-os2-44k", 44100.0, 2, 512, 2, 1, false, 5.0f, 0.0f, 120.0f, 2.0f, 1.0f, 60.0f, true, 80.0f, 0.0f,
          false },
        { "moves-fb-os0-48k", 48000.0, 2, 480, 0, 1, false, 2.0f, -10.0f, 120.0f, 2.0f, 1.0f, 60.0f, false, 40.0f, 0.0f,
          true },
        { "moves-ff-os3-48k", 48000.0, 2, 480, 3, 0, false, 1.0f, -10.0f, 50.0f, 0.0f, 0.3f, 0.0f, true, 40.0f, 0.0f,
          true },
        { "hot-fb-os1-44k", 44100.0, 2, 512, 1, 1, false, 0.0f, -25.0f, 20.0f, 0.0f, 1.0f, 0.0f, true, 100.0f, 6.0f,
          false },
    };

    // Row i belongs to cases[i]; nothing but the position ties them together, so both tables must
    // be reordered or extended alike.
    const Pinned pinned[] = {
        { 0x531616bc48372238ull,
          3093.1917849337588,
          1.222033888438238,
          { 0.41386055475457151, 0.27789836937398876, 0.58808584782802542, 0.051003992575359473, 0.41592565583394936,
            0.43378976005991687, -0.042565966813675811, 0.031411177563141102 } },
        { 0xf26fe69c296e3964ull,
          3092.6142814448021,
          1.2474941370979169,
          { 0.52801347489174866, 0.19080219881758503, 0.5268741862616656, 0.11606581008878086, 0.41197322816753218,
            0.37838993495026391, 0.062454206708825129, -0.012321978684142365 } },
        { 0x23248e6334e9a42bull,
          3095.4910897897948,
          1.2497677650829253,
          { 0.53994483093439427, 0.14925001796541812, 0.4562604018717496, 0.14641034276966031, 0.37939906598351686,
            0.38499802072714473, 0.10006788495747737, -0.06812832150942473 } },
        { 0x28459688e3716f73ull,
          3095.6893866877126,
          1.2505282720928552,
          { 0.53573116773006146, 0.14369180756394753, 0.46213984120537277, 0.14525644696937104, 0.38184063425292325,
            0.38451739745229757, 0.094050380708034204, -0.080873120671141205 } },
        { 0x6ef68132ec1b14d0ull,
          6239.7697897494563,
          1.2346935734945457,
          { 0.4696463642294092, 0.12268033332822806, -0.61761810308567888, -0.46671365101853024, 0.40534896584210328,
            0.41612910272273868, 0.011397802231721845, -0.10061208883278785 } },
        { 0x84ad430fb5a4a176ull,
          212.31861525776844,
          2.6754535666990589,
          { -0.10769241172063007, 0.11196536209406899, 0.15274246291928875, -0.069832733781020923,
            -0.074140411087588273, 0.096084468159179509, -0.025333363039424798, -0.030002922925208033 } },
        { 0x07ec367c59438171ull,
          305.96392481282936,
          1.8196740302514121,
          { 0.044610401417583191, 0.011028651449592456, 0.10500958490238638, -0.16673406877984207, 0.08239823662749092,
            -0.0020891609031185978, -0.0090771312497301328, 0.052972040610133518 } },
        { 0xa55e9f960075a728ull,
          200.52927498096966,
          1.5262779413889764,
          { 0.086514623368103089, 0.034194091657538707, 0.098640330922827771, 0.021893478829560768,
            0.092655134126563635, 0.11252159884014203, 0.013587467952313848, -0.001203800556766369 } },
        { 0xc4486ffb8d0c7f92ull,
          1673.7528015873272,
          1.3059209064469599,
          { -0.17580864771622545, -0.34185567966643909, -0.6200340446893392, 0.18275351374663917, -0.20868578581931727,
            0.41411377455361909, 0.21252956878604248, 0.12548585366612422 } },
        { 0x4705d2ce55dd7e34ull,
          3060.74041564451,
          1.1780521609665633,
          { -0.24445594817814353, -0.38809944623806752, -0.94057890247159359, 0.20158669740362495,
            -0.028069608241418898, 0.50445685334015578, 0.1824155546522718, 0.2572586034279859 } },
        { 0xed546debd32f1572ull,
          10847.574944405183,
          1.2736601367787566,
          { -0.78848243070486823, 0.94938524178137951, 1.1401658423745527, -1.1660251374087325, -0.20394951658016156,
            0.77966848672375622, -0.47562411180040243, -0.1216756349353682 } },
        { 0x218d32b5447c906eull,
          3207.3154324402722,
          1.4330869249047384,
          { 0.29797870084747208, -0.54764471375355339, 0.40404496898438563, 0.71501498101885674, -0.62881700641310012,
            -0.2450246770539399, 0.38287862489777286, -0.1124426525368437 } },
        { 0x151bf69dd2c23252ull,
          288.923451448854,
          1.2991339345788675,
          { 0.13285877425167991, -0.098684348940942662, 0.035842740663057364, 0.16894900079225347, -0.12150109602391515,
            -0.065880473459384789, 0.077489552423905803, -0.0022359456225705407 } },
        { 0x56fde97d44794e3cull,
          3273.8740222011329,
          4.8540766624511695,
          { -0.42582661100730645, 0.4615759189763412, 0.52731375507669598, -0.54450502792439748, -0.24591003173286222,
            0.41096347049930115, -0.29026370490357117, -0.14706915500213308 } },
    };

    // Three tones under a moving envelope plus a little deterministic noise,
    // peaking near -6 dBFS; the right channel a little quieter and the key
    // (when used) a different mix.
    double programme (int channel, int i, double rate, bool key)
    {
        constexpr double twoPi = 6.283185307179586476925286766559;
        const double t = i / rate;
        // Swings between 0.10 and 1.00. The tones add up to at most 0.48, so with the noise the
        // signal stays within 0.49, which is about -6 dBFS.
        const double envelope = 0.55 + 0.45 * std::sin (twoPi * (key ? 3.1 : 1.7) * t);
        const double tones = 0.25 * std::sin (twoPi * (key ? 70.0 : 110.0) * t) + 0.15 * std::sin (twoPi * 440.0 * t)
            + 0.08 * std::sin (twoPi * 1830.0 * t);
        // Unsigned arithmetic wraps by definition, so the noise is the same on every platform. It
        // depends only on channel and index: the key carries the same noise as the main signal,
        // before the key's scaling.
        std::uint32_t h = (std::uint32_t) i * 2654435761u + (std::uint32_t) channel * 40503u;
        h ^= h >> 15;
        // The low 16 bits map 0..65535 onto -1 to just under 1, then shrink to 1 percent. For
        // channel 0 at index 0 the hash is 0, so the noise there is -0.01.
        const double noise = ((double) (h & 0xffff) / 32768.0 - 1.0) * 0.01;
        return envelope * tones * (channel == 0 ? 1.0 : 0.9) + noise;
    }

    // Returns 0.4 seconds of output as one flat vector. wideInstructions set to false holds the
    // engine to its baseline loop; the default leaves the choice to the processor.
    std::vector<double> render (const ReferenceCase& c, bool wideInstructions = true)
    {
        CompressorEngine engine;
        engine.setWideInstructionsAllowed (wideInstructions);
        engine.setOversamplingMode (c.mode);
        engine.prepare (c.rate, c.block, c.channels);
        // Set after prepare and before any audio, so the first Vth and the first drive switch jump
        // to their values instead of ramping. Moving these calls would alter the start of the
        // render and with it the pinned figures.
        engine.setVth (c.vth);
        engine.setRatio (c.ratio);
        engine.setRelease (c.release);
        engine.setProgramWindow (c.window);
        engine.setLink (c.link);
        engine.setDetectorSource ((float) c.detector);
        engine.setKeyHighPass (c.keyHighPass);
        engine.setExternalKey (c.externalKey ? 1.0f : 0.0f);
        // Noise stays off so that the output depends on the input and the settings alone.
        engine.setNoiseMode (0.0f);
        engine.setDriveAmount (c.driveAmount);
        engine.setDriveOn (c.driveOn);
        engine.setOutputLevel (c.output);

        const int total = (int) (0.4 * c.rate);
        std::vector<double> out;
        out.reserve ((size_t) (total * c.channels));
        juce::AudioBuffer<double> buffer (c.channels, c.block), key (2, c.block);

        for (int start = 0; start < total; start += c.block)
        {
            // True for exactly one block, the first that starts at or after the midpoint. With
            // 19200 samples in blocks of 480 that is start 9600: the block before began at 9120,
            // and at 10080 the second condition fails.
            if (c.changeMidway && start >= total / 2 && start - c.block < total / 2)
            {
                // Audio has already run here, so these changes exercise the engine's ramps, unlike
                // the settings made before the loop.
                engine.setVth (c.vth - 8.0f);
                engine.setOutputLevel (c.output + 3.0f);
                engine.setDriveOn (! c.driveOn);
                engine.setDriveAmount (c.driveAmount + 30.0f);
            }

            // The last block takes what is left: 19200 samples in blocks of 512 make 37 full
            // blocks and one of 256.
            const int n = std::min (c.block, total - start);
            // The old contents are not kept and the allocation is reused, so every sample must be
            // written again before processing.
            buffer.setSize (c.channels, n, false, false, true);
            key.setSize (2, n, false, false, true);
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, programme (ch, start + i, c.rate, false));
            // The key is filled with two channels even for mono cases and passed in each call; the
            // external key switch decides whether the engine listens to it.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    key.setSample (ch, i, 1.5 * programme (ch, start + i, c.rate, true));

            engine.processOversampledBlock (buffer, &key);

            // Stored block by block, and within a block one whole channel after the other, not
            // interleaved. The hash and the sampled values depend on this order.
            for (int ch = 0; ch < c.channels; ++ch)
                for (int i = 0; i < n; ++i)
                    out.push_back (buffer.getSample (ch, i));
        }
        return out;
    }

    // Reduces a render to the figures that are compared. The output must not be empty, since the
    // picks index into it.
    Pinned summarise (const std::vector<double>& out)
    {
        Pinned p {};
        p.hash = 1469598103934665603ull;
        for (const double x : out)
        {
            std::uint64_t bits;
            std::memcpy (&bits, &x, sizeof bits);
            // Works on whole 64-bit patterns and wraps on overflow. Each step feeds the next, so
            // the order of samples counts, and 0.0 and -0.0 hash differently.
            p.hash = (p.hash ^ bits) * 1099511628211ull;
            p.energy += x * x;
            p.peak = std::max (p.peak, std::abs (x));
        }
        // Picks sit at ninths of the vector, leaving out both ends. For 38400 values they run from
        // index 4266 to 34133.
        for (int i = 0; i < numPicks; ++i)
            p.samples[i] = out[(size_t) ((double) (i + 1) / (numPicks + 1) * (double) out.size())];
        return p;
    }

    // Prints a row in the table's own syntax, ready to paste into pinned. Seventeen significant
    // digits are enough to read back the identical double.
    void printRow (const Pinned& p)
    {
        std::printf ("        { 0x%016" PRIx64 "ull, %.17g, %.17g, { ", p.hash, p.energy, p.peak);
        for (int i = 0; i < numPicks; ++i)
            std::printf ("%.17g%s", p.samples[i], i + 1 < numPicks ? ", " : "");
        std::printf (" } },\n");
    }
}

TEST (CompressorEngineReference, OutputMatchesThePinnedFigures)
{
    // Lets a new case be added before its figures exist: all rows are printed in table order, and
    // the test fails before the loop below could index past the shorter table.
    if (std::size (cases) != std::size (pinned))
    {
        for (const auto& c : cases)
            printRow (summarise (render (c)));
        FAIL() << "one pinned row per case";
    }

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        const auto got = summarise (render (c));
        const auto& want = pinned[i];

        SCOPED_TRACE (c.name);
        // Scaled by the peak and not by each sample, because a sample near zero would otherwise
        // get an impossibly tight limit. A peak of 1.222 allows about 1.2e-12.
        const double tolerance = 1.0e-12 * want.peak;
        EXPECT_NEAR (got.peak, want.peak, tolerance);
        EXPECT_NEAR (got.energy, want.energy, 1.0e-12 * want.energy);
        for (int k = 0; k < numPicks; ++k)
            EXPECT_NEAR (got.samples[k], want.samples[k], tolerance) << k;

        // HasFailure covers the whole test so far, so rows after the first mismatch are printed
        // too.
        if (::testing::Test::HasFailure())
            printRow (got);
    }
}

// The loop's AVX2 form (taken where the processor has it) and its SSE2
// baseline must give the same output to the bit, so a session sounds the
// same on every machine.
TEST (CompressorEngineReference, WideAndBaselineFormsGiveTheSameOutputToTheBit)
{
    // Without AVX2 both renders would take the baseline loop and the comparison would prove
    // nothing.
    if (! cpuHasAvx2())
        GTEST_SKIP() << "this processor has no AVX2";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto wide = render (c, true);
        const auto baseline = render (c, false);
        // Must stop the test on a mismatch, since memcmp reads wide.size() values from both
        // vectors.
        ASSERT_EQ (wide.size(), baseline.size());
        // Compares bytes rather than values, so even 0.0 against -0.0 counts as a difference.
        EXPECT_EQ (std::memcmp (wide.data(), baseline.data(), wide.size() * sizeof (double)), 0);
    }
}
