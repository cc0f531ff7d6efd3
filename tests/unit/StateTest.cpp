// The state tree, its bytes (host chunk, preset files, A/B blocks) and the
// entry operations on the live state and on the Default preset file.

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "FileTestHelpers.h"
#include "LargestOwnEntries.h"
#include "ProcessorFactory.h"
#include "TestEnvironment.h"
#include "presets/DefaultPresetFile.h"
#include "presets/PresetFileOperations.h"
#include "processor/Identifiers.h"
#include "processor/CheckedXml.h"
#include "processor/StateBytes.h"

#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    using FileTest::contentOf;
    using FileTest::sameBytes;
    using FileTest::textOf;

    // State bytes around an XML text, with a length field that may lie.
    juce::MemoryBlock bytesWithLength (const juce::String& text, juce::uint32 length)
    {
        // The first integer is written low byte first, so it lands in the block as the characters
        // VC2!. The text follows the length field, then one zero byte that the length does not
        // count, so a block is 9 bytes longer than its text. The length is taken as given, which
        // lets a test pass 0 or a value beyond the block.
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) length);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // An honest block: the length is the count of UTF-8 bytes, not of characters, so a text with
    // characters beyond ASCII still gets the right field.
    juce::MemoryBlock bytesOf (const juce::String& text)
    {
        return bytesWithLength (text, (juce::uint32) text.getNumBytesAsUTF8());
    }

    // The declaration with its trailing space, exactly as it stands in saved states, since tests
    // compare whole texts with it. It is 39 ASCII characters, so header.length() also serves as a
    // byte offset in BadBytesChangeNothing.
    const juce::String header { "<?xml version=\"1.0\" encoding=\"UTF-8\"?> " };

    // Reads the parameter in its own units, not the normalised 0 to 1. JUCE returns a null pointer
    // for an id it does not know and this dereferences it, so the id must name an existing
    // parameter.
    float plain (PluginProcessor& p, const juce::String& id)
    {
        return p.getValueTreeState().getRawParameterValue (id)->load();
    }

    // Restores the way a host does. This call returns nothing, so tests that use it judge success
    // by the state afterwards; those that need the verdict itself call loadStateBytes.
    void load (PluginProcessor& p, const juce::MemoryBlock& b)
    {
        p.setStateInformation (b.getData(), (int) b.getSize());
    }

    // What a host would save now. Many tests take one before an operation and compare it with one
    // taken afterwards, which covers the parameters, the extra entries and the two instance
    // properties in a single check.
    juce::MemoryBlock chunkOf (PluginProcessor& p)
    {
        juce::MemoryBlock b;
        p.getStateInformation (b);
        return b;
    }

    // Gives a test one fresh processor on a clean home folder. Tests that need a second instance
    // make their own with makeProcessor, and that one sees whatever preset files the test has
    // written by then.
    class StateTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // The wipe has to come before the processor is made: a new instance loads the Default
            // preset, so a file left by an earlier test would change the starting state.
            TestEnvironment::wipeHome();
            p = makeProcessor();
        }

        std::unique_ptr<PluginProcessor> p;
    };
}

//==============================================================================
TEST_F (StateTest, FreshHostChunkByteForByte)
{
    const auto chunk = chunkOf (*p);
    const auto* bytes = static_cast<const juce::uint8*> (chunk.getData());
    // Fatal on purpose: the lines below read the first eight bytes and the last one, and subtract
    // 9 from an unsigned size, which would wrap for a shorter chunk.
    ASSERT_GT (chunk.getSize(), 9u);

    EXPECT_EQ (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), 4), "VC2!");
    // The 9 bytes outside the text are four of magic, four of length and the closing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);

    // 23 parameter entries (the gain-reduction meter is never stored), then the
    // three entries of the Default preset that the fresh instance loaded.
    const juce::String expected = header
        + "<K417 qx_k417_iometermode_inst=\"1\" qx_k417_vuspeed_inst=\"0\">"
          "<PARAM id=\"qx_k417_air_b\" value=\"0.0\"/><PARAM id=\"qx_k417_alt_s\" value=\"0.0\"/>"
          "<PARAM id=\"qx_k417_bypass_b\" value=\"0.0\"/><PARAM id=\"qx_k417_drvamt_s\" value=\"0.0\"/>"
          "<PARAM id=\"qx_k417_gmmode_b\" value=\"1.0\"/><PARAM id=\"qx_k417_infodump_b\" value=\"0.0\"/>"
          "<PARAM id=\"qx_k417_inout_s\" value=\"0.0\"/><PARAM id=\"qx_k417_link_s\" value=\"100.0\"/>"
          "<PARAM id=\"qx_k417_match_b\" value=\"0.0\"/><PARAM id=\"qx_k417_mix_s\" value=\"0.0\"/>"
          "<PARAM id=\"qx_k417_noise_s\" value=\"0.0\"/><PARAM id=\"qx_k417_os_s\" value=\"0.0\"/>"
          "<PARAM id=\"qx_k417_out_s\" value=\"0.0\"/><PARAM id=\"qx_k417_pflip_b\" value=\"0.0\"/>"
          "<PARAM id=\"qx_k417_pwin_s\" value=\"0.0\"/><PARAM id=\"qx_k417_ratio_s\" value=\"5.0\"/>"
          "<PARAM id=\"qx_k417_rls_s\" value=\"40.0\"/><PARAM id=\"qx_k417_sc_s\" value=\"0.0\"/>"
          "<PARAM id=\"qx_k417_scext_b\" value=\"0.0\"/><PARAM id=\"qx_k417_scmode_s\" value=\"1.0\"/>"
          "<PARAM id=\"qx_k417_stckdrv_s\" value=\"0.0\"/><PARAM id=\"qx_k417_trimout_s\" value=\"0.0\"/>"
          "<PARAM id=\"qx_k417_vth_s\" value=\"10.0\"/>"
          "<EXTRA id=\"qx_k417_presetname\" value=\"Default\"/><EXTRA id=\"qx_k417_wwidth\" value=\"765.0\"/>"
          "<EXTRA id=\"qx_k417_wheight\" value=\"562.0\"/></K417>";
    // An exact comparison fixes the order of the entries, the number format (0.0, not 0) and the
    // lack of line breaks, so any change to the written form shows up here.
    EXPECT_EQ (textOf (chunk), expected);
    EXPECT_EQ (chunk.getSize(), (size_t) expected.getNumBytesAsUTF8() + 9);

    // The live tree keeps the meter's entry; only stored states lose it.
    EXPECT_TRUE (p->getValueTreeState().state.getChildWithProperty ("id", qx_k417_gainreduction_val).isValid());
    // The meter mode and VU speed appear as root properties in the host chunk only; they are not
    // held in the live tree.
    EXPECT_FALSE (p->getValueTreeState().state.hasProperty (qx_k417_iometermode_inst));
}

// Preset bytes are the host chunk without the two root properties, so loading a preset cannot
// change how an instance shows its meter. The expected text is derived from the chunk, so both
// writers are held to the same entries in the same order.
TEST_F (StateTest, CopyStateToMemoryLeavesOutTheInstanceProperties)
{
    p->setIoMeterMode (2);
    p->setVuSpeed (-40);
    juce::MemoryBlock preset;
    p->copyStateToMemory (preset);

    auto expected = textOf (chunkOf (*p));
    // The replaced text begins with a space, so that the root tag becomes exactly "<K417>" with
    // nothing left before the bracket.
    expected = expected.replace (" qx_k417_iometermode_inst=\"2\" qx_k417_vuspeed_inst=\"-40\"", "");
    EXPECT_EQ (textOf (preset), expected);
    // If both texts still carried the properties and the replacement above had found nothing, the
    // comparison alone would pass; the bare root tag rules that out.
    EXPECT_TRUE (textOf (preset).startsWith (header + "<K417><PARAM "));

    // Loading preset bytes leaves another instance's meter mode and VU speed alone.
    auto other = makeProcessor();
    other->setIoMeterMode (1);
    // 33 differs from the -40 of the instance that wrote the preset and from the 0 of a fresh
    // instance, so both a copied value and a reset would be noticed.
    other->setVuSpeed (33);
    load (*other, preset);
    EXPECT_EQ (other->getIoMeterMode(), 1);
    EXPECT_EQ (other->getVuSpeed(), 33);
}

// A mode other than 1 or 2 becomes 1 and a speed outside -100 to 100 becomes 0, each judged apart
// from the other: "2" with "-2147483648" gives 2 and 0. The rest of the state loads even when both
// are bad.
TEST_F (StateTest, RootPropertiesAreCheckedOnRestore)
{
    struct Case
    {
        const char* mode;
        const char* speed;
        int expectedMode, expectedSpeed;
    };
    const Case cases[] = {
        { "7", "150", 1, 0 },
        { "2", "-100", 2, -100 },
        { "1", "100", 1, 100 },
        { "0", "-101", 1, 0 },
        { "2.9", "55", 2, 55 },
        { "x", "x", 1, 0 },
        // Beyond an int is out of range.
        { "4294967298", "4294967246", 1, 0 }, // JUCE's reading wraps to 2 and -50
        { "2", "-2147483648", 2, 0 },         // negating the smallest int overflows
        { "99999999999999999999", "-50", 1, -50 },
        { " 2", "-50x", 2, -50 }, // leading digits, as JUCE reads them
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " / " + c.speed);
        // Both start at valid values that differ from the fallbacks 1 and 0. A bad property must
        // therefore be seen to reset its setting, and not just to leave the old one in place.
        p->setIoMeterMode (2);
        p->setVuSpeed (12);
        load (*p,
              bytesOf (header + "<K417 qx_k417_iometermode_inst=\"" + c.mode + "\" qx_k417_vuspeed_inst=\"" + c.speed
                       + "\"><PARAM id=\"qx_k417_rls_s\" value=\"100.0\"/></K417>"));
        EXPECT_EQ (p->getIoMeterMode(), c.expectedMode);
        EXPECT_EQ (p->getVuSpeed(), c.expectedSpeed);
        // The properties are taken off the tree once they are read; the chunk writer puts the
        // current settings on again.
        EXPECT_FALSE (p->getValueTreeState().state.hasProperty (qx_k417_iometermode_inst));
        EXPECT_FALSE (p->getValueTreeState().state.hasProperty (qx_k417_vuspeed_inst));
        // The release entry has a default of 40, so 100 proves that the state was applied and not
        // refused over its root properties.
        EXPECT_FLOAT_EQ (plain (*p, qx_k417_rls_s), 100.0f);
    }

    // The chunk written next carries the restored values.
    load (*p, bytesOf (header + "<K417 qx_k417_iometermode_inst=\"2\" qx_k417_vuspeed_inst=\"-7\"/>"));
    // The restored root had no entries at all, yet the tag ends in ">" and not "/>", because the
    // saved state holds the parameters at their defaults.
    EXPECT_TRUE (textOf (chunkOf (*p)).contains ("<K417 qx_k417_iometermode_inst=\"2\" qx_k417_vuspeed_inst=\"-7\">"));
}

// A restore is a replacement, not a merge: entries and parameter values from before it do not
// survive unless the loaded bytes name them.
TEST_F (StateTest, RestoreReplacesTheWholeStateAndClearsUndo)
{
    p->setStateChildValue ("x", qx_k417_presetnote, extraTypeName);
    setPlain (*p, qx_k417_vth_s, -20.0f);
    // Without something to undo at this point, the check after the load would pass even if the
    // history were left alone.
    ASSERT_TRUE (p->getUndoManager().canUndo());

    load (*p,
          bytesOf (header
                   + "<K417><PARAM id=\"qx_k417_ratio_s\" value=\"1.0\"/>"
                     "<PARAM id=\"qx_k417_future_s\" value=\"3.0\"/>"
                     "<EXTRA id=\"qx_k417_wwidth\" value=\"900\"/></K417>"));

    EXPECT_FALSE (p->getUndoManager().canUndo());
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_ratio_s), 1.0f);
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_vth_s), 10.0f) << "a parameter missing from the state takes its default";
    // "-1" is the answer for an entry that does not exist, so the note set above went with the old
    // tree.
    EXPECT_EQ (p->getStateChildValue (qx_k417_presetnote, extraTypeName).toString(), "-1");
    EXPECT_EQ (p->getStateChildValue (qx_k417_wwidth, extraTypeName).toString(), "900");

    // Unknown entries are kept and written out again; the meter entry is not.
    const auto saved = textOf (chunkOf (*p));
    EXPECT_TRUE (saved.contains ("<PARAM id=\"qx_k417_future_s\" value=\"3.0\"/>"));
    EXPECT_FALSE (saved.contains (qx_k417_gainreduction_val));
    // 24 parameter entries, which are the 23 stored ones and the meter's, plus the unknown one and
    // the width. The preset name and the height that the Default preset had brought are gone.
    EXPECT_EQ (p->getValueTreeState().state.getNumChildren(), 24 + 2);
}

TEST_F (StateTest, NoiseSwitchOfOlderStatesIsMigrated)
{
    struct Case
    {
        const char* entries;
        float expectedNoise;
    };
    const Case cases[] = {
        { "<PARAM id=\"qx_k417_noise_b\" value=\"1.0\"/>", 2.0f },
        { "<PARAM id=\"qx_k417_noise_b\" value=\"0.0\"/><PARAM id=\"qx_k417_noise_s\" value=\"1.0\"/>", 0.0f },
        { "<PARAM id=\"qx_k417_noise_s\" value=\"1.0\"/><PARAM id=\"qx_k417_noise_b\" value=\"0.6\"/>", 2.0f },
        { "<PARAM id=\"qx_k417_noise_b\" value=\"0.5\"/>", 0.0f },
        { "<EXTRA id=\"qx_k417_noise_b\" value=\"ON\"/><PARAM id=\"qx_k417_noise_s\" value=\"2.0\"/>", 0.0f },
        { "<PARAM id=\"qx_k417_noise_s\" value=\"1.0\"/>", 1.0f },
        // A damaged state with the old switch twice: the first decides, both go,
        // so that reloading the saved state changes nothing.
        { "<PARAM id=\"qx_k417_noise_b\" value=\"1.0\"/><PARAM id=\"qx_k417_noise_b\" value=\"0.0\"/>", 2.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.entries);
        load (*p, bytesOf (header + "<K417>" + c.entries + "</K417>"));
        EXPECT_FLOAT_EQ (plain (*p, qx_k417_noise_s), c.expectedNoise);
        EXPECT_FALSE (textOf (chunkOf (*p)).contains (qx_k417_noise_b));
        // Exactly the 24 parameter entries remain, so the migration neither keeps the old entry
        // nor adds a second one for the noise parameter.
        EXPECT_EQ (p->getValueTreeState().state.getNumChildren(), 24);
    }
}

// A restore is all or nothing. Each block below is a damaged copy of one good block, and after
// each load the complete chunk must equal the one taken before the first.
TEST_F (StateTest, BadBytesChangeNothing)
{
    // These values differ from the defaults, and the release and the mode also differ from those
    // in the good block, so both a reset and a partly applied state would be visible.
    setPlain (*p, qx_k417_rls_s, 222.0f);
    p->setStateChildValue ("kept", qx_k417_presetnote, extraTypeName);
    p->setIoMeterMode (2);
    p->setVuSpeed (9);
    const auto before = chunkOf (*p);

    const juce::String good =
        header + "<K417 qx_k417_iometermode_inst=\"1\"><PARAM id=\"qx_k417_rls_s\" value=\"50.0\"/></K417>";
    const auto goodBytes = bytesOf (good);
    // Copies the good block and changes one byte. The index counts from the start of the block, so
    // text positions need the 8 bytes of magic and length added.
    auto withByte = [&] (int index, juce::uint8 value)
    {
        auto b = goodBytes;
        static_cast<juce::uint8*> (b.getData())[index] = value;
        return b;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // The offsets are chosen to the byte. A block of 8 + 39 + 12 bytes ends inside the first
    // attribute name; dropping 8 bytes removes the closing zero and the 7 characters of the end
    // tag. After the length field there is the text plus one zero, so a length of text + 2 is the
    // first that reaches past the block. 0xfffffff0 read as a signed int is -16. Position 20 after
    // the declaration lies inside an attribute name, and 0xff occurs nowhere in UTF-8.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock (goodBytes.getData(), 8) },
        { "magic and length only, 9 bytes", juce::MemoryBlock (goodBytes.getData(), 9) },
        { "another magic", withByte (3, '?') },
        { "length 0", bytesWithLength (good, 0) },
        { "cut inside the root tag", juce::MemoryBlock (goodBytes.getData(), 8 + (size_t) header.length() + 12) },
        { "cut before the end tag", juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() - 8) },
        { "length beyond the bytes", bytesWithLength (good, (juce::uint32) good.length() + 2) },
        { "length near 4 GB", bytesWithLength (good, 0xfffffff0u) },
        { "not XML", bytesOf ("K417 qx_k417_rls_s=50") },
        { "another root tag", bytesOf (header + "<K418><PARAM id=\"qx_k417_rls_s\" value=\"50.0\"/></K418>") },
        { "a zero byte inside the text", withByte (8 + header.length() + 20, 0) },
        { "not UTF-8", withByte (8 + header.length() + 20, 0xff) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        load (*p, c.bytes);
        EXPECT_EQ (chunkOf (*p), before);
        EXPECT_FLOAT_EQ (plain (*p, qx_k417_rls_s), 222.0f);
        EXPECT_EQ (p->getIoMeterMode(), 2);
    }

    // A null pointer must be refused whatever size comes with it.
    p->setStateInformation (nullptr, 100);
    EXPECT_EQ (chunkOf (*p), before);

    // The whole chunk loads; extra bytes after the text are ignored.
    auto longer = goodBytes;
    // The length field, not the block size, decides where the text ends.
    longer.append ("trailing", 8);
    load (*p, longer);
    // This also shows that the undamaged block loads, so the refusals above come from the damage
    // and not from the text they share.
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_rls_s), 50.0f);
    EXPECT_EQ (p->getIoMeterMode(), 1);
}

// The root tag is matched without regard to letter case but stored as "K417", so both the live
// tree and the next chunk carry one spelling.
TEST_F (StateTest, RootTagInAnotherLetterCaseIsStoredCanonically)
{
    load (*p, bytesOf (header + "<k417><PARAM id=\"qx_k417_ratio_s\" value=\"2.0\"/></k417>"));
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_ratio_s), 2.0f);
    EXPECT_EQ (p->getValueTreeState().state.getType().toString(), "K417");
    EXPECT_TRUE (textOf (chunkOf (*p)).startsWith (header + "<K417 "));
    EXPECT_TRUE (textOf (chunkOf (*p)).endsWith ("</K417>"));
}

// Each value is judged as the float the parameter would hold: 1e39 is beyond the largest float,
// about 3.4e38, and counts as infinite, while 1e30 is finite and is limited to the top of the
// range. A bad entry costs only itself; the ratio beside it still loads.
TEST_F (StateTest, NonFiniteParameterValuesTakeTheDefault)
{
    load (*p,
          bytesOf (header
                   + "<K417>"
                     "<PARAM id=\"qx_k417_rls_s\" value=\"nan\"/>"
                     "<PARAM id=\"qx_k417_vth_s\" value=\"inf\"/>"
                     "<PARAM id=\"qx_k417_link_s\" value=\"-inf\"/>"
                     "<PARAM id=\"qx_k417_sc_s\" value=\"1e39\"/>"
                     "<PARAM id=\"qx_k417_mix_s\" value=\"1e30\"/>"
                     "<PARAM id=\"qx_k417_ratio_s\" value=\"2.0\"/>"
                     "<EXTRA id=\"qx_k417_presetnote\" value=\"Infinity\"/>"
                     "<EXTRA id=\"qx_k417_bypass_b\" value=\"NaN\"/>"
                     "</K417>"));

    EXPECT_FLOAT_EQ (plain (*p, qx_k417_rls_s), 40.0f);
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_vth_s), 10.0f);
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_link_s), 100.0f);
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_sc_s), 0.0f);
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_mix_s), 100.0f) << "finite values are limited to the range";
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_ratio_s), 2.0f);
    // The entry has the tag EXTRA but names a parameter, and it is checked all the same.
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_bypass_b), 0.0f);
    // The note is no parameter, so its text is kept although it reads like a number that is
    // refused elsewhere.
    EXPECT_EQ (p->getStateChildValue (qx_k417_presetnote, extraTypeName).toString(), "Infinity");

    for (auto* param : p->getParameters())
        EXPECT_TRUE (std::isfinite (param->getValue())) << param->getName (100);
    // The quote in the search ties the match to the end of an attribute value, and ignoring case
    // covers both "nan" and "NaN".
    EXPECT_FALSE (textOf (chunkOf (*p)).containsIgnoreCase ("nan\""));
}

TEST_F (StateTest, ForeignXmlContentLoadsWithoutAssertions)
{
    // Text content has no place in a value tree.
    load (*p,
          bytesOf (header
                   + "<K417>stray<PARAM id=\"qx_k417_rls_s\" value=\"77.0\">inner</PARAM>"
                     "<EXTRA id=\"qx_k417_blob\" value=\"kept\"/>"
                     "<!-- note --><![CDATA[data]]>tail</K417>"));
    // JUCE's value tree raises an assertion when it is built from a text element, so a count of
    // zero shows that the text at the root, inside the PARAM entry and in the CDATA section was
    // left out beforehand.
    EXPECT_EQ (TestEnvironment::assertionCount(), 0);
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_rls_s), 77.0f);
    EXPECT_EQ (p->getStateChildValue ("qx_k417_blob", extraTypeName).toString(), "kept");
    EXPECT_TRUE (textOf (chunkOf (*p)).contains ("<EXTRA id=\"qx_k417_blob\" value=\"kept\"/>"));
    EXPECT_FALSE (textOf (chunkOf (*p)).contains ("stray"));
}

// JUCE asserts that every element and attribute name it makes, reads or
// saves is an XML name; a state with another name is refused before it.
TEST_F (StateTest, NamesThatAreNoXmlNamesAreRefused)
{
    setPlain (*p, qx_k417_rls_s, 222.0f);
    const auto before = chunkOf (*p);
    // Only the difference matters here, so the count is taken before the first load.
    const int assertionsBefore = TestEnvironment::assertionCount();

    const juce::String release ("<PARAM id=\"qx_k417_rls_s\" value=\"50.0\"/>");
    // Three element names and three attribute names, beginning with a digit, a hyphen and a dot. A
    // valid release entry stands before the bad one, so applying entries until the error would
    // change the chunk.
    for (const juce::String inside : { "<1x/>", "<-x/>", "<.x/>", "<EXTRA id=\"n\" 1a=\"x\"/>",
                                       "<EXTRA id=\"n\" -a=\"x\"/>", "<EXTRA id=\"n\" .a=\"x\"/>" })
    {
        SCOPED_TRACE (inside);
        const auto bytes = bytesOf (header + "<K417>" + release + inside + "</K417>");
        EXPECT_FALSE (p->loadStateBytes (bytes.getData(), (int) bytes.getSize()));
        EXPECT_EQ (chunkOf (*p), before);
    }

    // The root's own name is held to the same rule as the names inside it.
    const auto root = bytesOf (header + "<1K417>" + release + "</1K417>");
    EXPECT_FALSE (p->loadStateBytes (root.getData(), (int) root.getSize()));
    EXPECT_EQ (TestEnvironment::assertionCount(), assertionsBefore);

    // Names may start with a letter, "_" or ":", and go on with digits, "-" and ".".
    const auto good = bytesOf (header + "<K417>" + release + "<_x-1.a:b c-2.d_=\"1\" :e=\"2\"/></K417>");
    EXPECT_TRUE (p->loadStateBytes (good.getData(), (int) good.getSize()));
    // The foreign element comes back with its odd names and its attributes in their order, so
    // accepting such names also means being able to write them.
    EXPECT_TRUE (textOf (chunkOf (*p)).contains ("<_x-1.a:b c-2.d_=\"1\" :e=\"2\"/>"));
    EXPECT_EQ (TestEnvironment::assertionCount(), assertionsBefore);
}

// Texts that would hang the reader, exhaust memory or not survive a save. They must be turned down
// by loadStateBytes before anything is applied, so each is given a valid release entry or other
// plain content around the one offending part.
TEST_F (StateTest, UntrustedTextsAreRefusedAndChangeNothing)
{
    setPlain (*p, qx_k417_rls_s, 222.0f);
    p->setIoMeterMode (2);
    const auto before = chunkOf (*p);

    // Needs no capture, because header is a variable at namespace scope.
    const auto state = [] (const juce::String& inside) { return header + "<K417>" + inside + "</K417>"; };
    const juce::String release ("<PARAM id=\"qx_k417_rls_s\" value=\"50.0\"/>");
    // The names a0, a1 and so on are all different, so the number of attributes is the only thing
    // wrong with the element.
    const auto manyAttributes = [] (int n)
    {
        juce::String s ("<EXTRA id=\"many\"");
        for (int i = 0; i < n; ++i)
            s << " a" << i << "=\"1\"";
        return s + "/>";
    };
    // JUCE's base64 form starts with the byte count and a dot. Even this correct one is refused,
    // so the rule depends on the "base64:" attribute and not on whether its size is believable.
    juce::MemoryBlock blob ("\x01\x02\x03", 3);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    // The cases at the limits go over by what surrounds them. The PARAM entry brings two
    // attributes and the EXTRA entry an id, so that text has the maximum plus 3; the root and the
    // PARAM entry make the element case the maximum plus 2. The note alone is as long as the size
    // limit, and the tags around it take the text past it. The surrogate's three bytes encode
    // U+D800.
    const Case cases[] = {
        // JUCE's parser never returns from these.
        { "a processing instruction followed by text", bytesOf (header + "<K417><?a?>x</K417>") },
        { "a processing instruction between entries", bytesOf (state (release + "<?a?>" + release)) },
        { "a processing instruction after the declaration", bytesOf (header + "<?a?><K417>" + release + "</K417>") },
        // JUCE would allocate what the size prefix says before reading.
        { "a binary value of size -1", bytesOf (state (release + "<EXTRA id=\"b\" base64:value=\"-1.A\"/>")) },
        { "a binary value of 2 GB", bytesOf (state (release + "<EXTRA id=\"b\" base64:value=\"2000000000.A\"/>")) },
        { "a well-formed binary value",
          bytesOf (state (release + "<EXTRA id=\"b\" base64:value=\"" + blob.toBase64Encoding() + "\"/>")) },
        { "a binary root property", bytesOf (header + "<K417 base64:x=\"1.AA\">" + release + "</K417>") },
        // JUCE's value tree takes quadratic time.
        { "50000 attributes", bytesOf (state (release + manyAttributes (50000))) },
        { "attributes beyond the limit", bytesOf (state (release + manyAttributes (ReaderLimits::maximumAttributes))) },
        { "elements beyond the limit",
          bytesOf (state (release + juce::String::repeatedString ("<EXTRA/>", ReaderLimits::maximumElements))) },
        { "a state beyond the size limit",
          bytesOf (state (release + "<EXTRA id=\"qx_k417_presetnote\" value=\""
                          + juce::String::repeatedString ("x", (int) ReaderLimits::maximumStateBytes) + "\"/>")) },
        // JUCE writes it back as a reference to no character.
        { "an encoded surrogate",
          bytesOf (state (release + "<EXTRA id=\"qx_k417_presetnote\" value=\""
                          + juce::String::fromUTF8 ("\xed\xa0\x80", 3) + "\"/>")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (p->loadStateBytes (c.bytes.getData(), (int) c.bytes.getSize()));
        EXPECT_EQ (chunkOf (*p), before);
        EXPECT_FLOAT_EQ (plain (*p, qx_k417_rls_s), 222.0f);
        EXPECT_EQ (p->getIoMeterMode(), 2);
    }

    // A chunk far larger than any state, even with a short text, is refused.
    auto huge = bytesOf (state (release));
    // The added bytes are zeros and the length field still names the short, valid text. Eight
    // trailing bytes are ignored in BadBytesChangeNothing, so here it is the size of the whole
    // block that decides.
    huge.setSize (StateBytes::maximumSize + 1, true);
    EXPECT_FALSE (p->loadStateBytes (huge.getData(), (int) huge.getSize()));
    EXPECT_EQ (chunkOf (*p), before);
}

// Reading takes time in proportion to the text, whatever it holds. Counted in
// allocations, which do not depend on the machine: entities and text sections
// cost none of their own (the output buffers of the longer written form grow a
// few times more). JUCE's parser reallocated a value for every entity
// in it and made an element of every text section, which the state then had
// to remove one by one from the start of its list.
TEST (StateBytes, EntitiesAndTextSectionsAreReadInOnePass)
{
    // Without the counter the comparison would have no meaning, so the test is skipped and not
    // passed.
    if (! AllocationCounter::isActive())
        GTEST_SKIP() << "the sanitizer owns the allocator in this build";

    // The bytes are built before the counting scope opens, so that only the reading itself is
    // counted. A null result is reported too, as a refused text would make few allocations and
    // look cheap.
    const auto allocationsToRead = [] (const juce::String& inside)
    {
        const auto bytes = bytesOf (header + "<K417>" + inside + "</K417>");
        AllocationCounter::Scope scope;
        const auto xml = StateBytes::read (bytes.getData(), (int) bytes.getSize());
        EXPECT_NE (xml, nullptr);
        return scope.allocations();
    };
    const auto note = [] (const juce::String& value)
    { return "<EXTRA id=\"qx_k417_presetnote\" value=\"" + value + "\"/>"; };
    const juce::String release ("<PARAM id=\"qx_k417_rls_s\" value=\"50.0\"/>");

    struct Case
    {
        const char* what;
        // The second text leads to a result of the same size without the costly feature, and is
        // the yardstick for the first.
        juce::String inside, same;
    };
    // The pairs match after decoding: "&lt;" is one character, as "x" is, and "a&#233;" is two, as
    // "ab" is. In the last pair 250 rounds with a CDATA section and a plain text make 500
    // sections, against the same 250 entries alone.
    const Case cases[] = {
        { "a note of 20000 entities", note (juce::String::repeatedString ("&lt;", 20000)),
          note (juce::String::repeatedString ("x", 20000)) },
        { "a note of 20000 numeric references", note (juce::String::repeatedString ("a&#233;", 20000)),
          note (juce::String::repeatedString ("ab", 20000)) },
        { "500 text sections between entries", juce::String::repeatedString (release + "<![CDATA[x]]>text&amp;", 250),
          juce::String::repeatedString (release, 250) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The margin is a constant. One allocation for each entity would add 20000 and one for
        // each section 500, both far above 50.
        EXPECT_LE (allocationsToRead (c.inside), allocationsToRead (c.same) + 50);
    }
}

namespace
{
    // Hostile states near each limit, as a damaged or crafted project brings them.
    std::vector<std::pair<juce::String, juce::String>> statesNearTheLimits()
    {
        // Pairs of a description for the trace and an XML text without the declaration, which the
        // callers put in front. The sizes follow the reader's limits, so the list moves along when
        // a limit changes.
        std::vector<std::pair<juce::String, juce::String>> states;
        const auto add = [&] (const juce::String& what, const juce::String& text) {
            states.push_back ({ what, text });
        };

        constexpr int elements = ReaderLimits::maximumElements, attributes = ReaderLimits::maximumAttributes;
        const auto bytes = (int) ReaderLimits::maximumStateBytes;

        // Saving adds entries to what was loaded. With elements - 24 of these and the root, 23
        // places are left, as many as there are stored parameters, so the sizes lie on both sides
        // of the point where those still fit.
        for (const int k : { elements - 60, elements - 40, elements - 30, elements - 24, elements - 10, elements - 2 })
            add (juce::String (k) + " foreign elements",
                 "<K417>" + juce::String::repeatedString ("<X/>", k) + "</K417>");

        // The 23 stored parameter entries have two attributes each, 46 in all, and a host chunk
        // adds two root properties. The sizes therefore leave room for more than that, for about
        // that, and for nothing.
        for (const int k : { attributes - 120, attributes - 70, attributes - 50, attributes - 10, attributes })
        {
            juce::String root ("<K417");
            for (int i = 0; i < k; ++i)
                root << " a" << i << "=\"\"";
            add (juce::String (k) + " root attributes", root + "/>");
        }

        // The note is close to the size limit by itself, so the entries added on saving decide
        // whether the result still fits.
        for (const int k : { bytes - 40000, bytes - 30000, bytes - 10000, bytes - 1000, bytes - 200 })
            add ("a note of " + juce::String (k) + " bytes",
                 "<K417><EXTRA id=\"qx_k417_presetnote\" value=\"" + juce::String::repeatedString ("x", k)
                     + "\"/></K417>");

        // A quote is one byte in this single-quoted attribute but is saved as "&quot;". With bytes
        // / 6 - 100 of them the saved value is only 600 bytes below the limit, although the text
        // read is a sixth of that size; with bytes / 5 it would exceed the limit.
        for (const int k : { bytes / 12, bytes / 8, bytes / 7, bytes / 6 - 100, bytes / 5 })
            add (juce::String (k) + " quotes, written as six bytes each",
                 "<K417 a='" + juce::String::repeatedString ("\"", k) + "'/>");

        // The same growth by four, since ">" may stand as it is in an attribute but is saved as
        // "&gt;". A third of the limit in brackets would be written as four thirds of it.
        for (const int k : { bytes / 8, bytes / 5, bytes / 4 - 100, bytes / 3 })
            add ("a preset name of " + juce::String (k) + " angle brackets",
                 "<K417><EXTRA id=\"qx_k417_presetname\" value=\"" + juce::String::repeatedString (">", k)
                     + "\"/></K417>");
        return states;
    }
}

// Whatever a reader accepts reads back after this plug-in has saved it, with
// its own entries set to anything it may set them to: host chunks, preset
// files (and their entries written directly) and the Default preset.
TEST_F (StateTest, WhatIsAcceptedReadsBackAfterItIsSaved)
{
    // The list has 25 states. Counting both outcomes keeps the test from passing emptily, which it
    // would if the reader refused them all or if none came near a limit.
    int accepted = 0, refused = 0;
    for (const auto& [what, text] : statesNearTheLimits())
    {
        SCOPED_TRACE (what);
        const auto bytes = bytesOf (header + text);
        // A new instance for each state, so nothing from the previous one is carried along. The
        // fixture's processor serves only as the second reader.
        auto instance = makeProcessor();
        if (! instance->loadStateBytes (bytes.getData(), (int) bytes.getSize()))
        {
            // Refusing is a valid outcome here. The rule under test is that an accepted state must
            // not become unreadable through saving.
            ++refused;
            continue;
        }
        ++accepted;

        // This has to follow the load, because a restore replaces the whole state and would drop
        // the entries again.
        LargestOwnEntries::set (*instance);
        juce::MemoryBlock preset;
        instance->copyStateToMemory (preset);
        const auto chunk = chunkOf (*instance);
        // Both written forms are tried, as the host chunk has the two root properties on top of
        // what the preset has.
        EXPECT_TRUE (p->loadStateBytes (chunk.getData(), (int) chunk.getSize())) << chunk.getSize() << " bytes";
        EXPECT_TRUE (p->loadStateBytes (preset.getData(), (int) preset.getSize())) << preset.getSize() << " bytes";

        // The same text as a preset file whose entries are written directly.
        const auto file = p->getPresetList().getPresetsFolder().getChildFile ("Near.K417Preset");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        // Quotes are the costliest choice for a name in plain ASCII: 4096 of them are written as
        // 24576 bytes.
        const auto longName = juce::String::repeatedString ("\"", 4096);
        // The renamed bytes are made twice, once for the pointer and once for the size. Both
        // temporaries live until the end of the full expression, so the pointer stays valid while
        // the text is read.
        EXPECT_NE (StateBytes::read (PresetFileOperations::withPresetName (bytes, longName).getData(),
                                     (int) PresetFileOperations::withPresetName (bytes, longName).getSize()),
                   nullptr);
        // U+10FFFF is the highest code point, and JUCE writes it as "&#1114111;", ten bytes for
        // one typed character. The note is thus as large as its permitted length can make it. The
        // next write goes into the same file, so the last check reads a file with both changes.
        EXPECT_TRUE (PresetFileOperations::writeNote (
            file, juce::String::repeatedString (juce::String::charToString (0x10ffff), StateBytes::longestTypedNote)));
        EXPECT_TRUE (DefaultPresetFile (file).setValue (-2147483647, "qx_k417_glbl_btn", extraTypeName, 1));
        EXPECT_NE (StateBytes::readFile (file), nullptr);
    }

    // Each form is both accepted and refused at some size.
    EXPECT_GT (accepted, 10);
    EXPECT_GT (refused, 5);
}

// A Default preset the reader accepts must still load after the plug-in has rewritten it, and one
// it refuses must not be touched. Otherwise a switch in the editor could cost the user the preset.
TEST_F (StateTest, DefaultPresetThatLoadsIsNeverLost)
{
    const auto top = p->getPresetList().findDefaultPresetFile();
    for (const auto& [what, text] : statesNearTheLimits())
    {
        SCOPED_TRACE (what);
        const auto bytes = bytesOf (header + text);
        // The file is put in place before the instance is made, because it is read while the
        // processor is being constructed.
        ASSERT_TRUE (top.replaceWithData (bytes.getData(), bytes.getSize()));

        auto instance = makeProcessor();
        if (StateBytes::readFile (top) == nullptr)
        {
            // Refused: the instance keeps its defaults and the file stays as it is.
            EXPECT_FALSE (instance->stateHasExtra());
            EXPECT_FALSE (instance->setDefaultPresetValue (2, "qx_k417_glbl_btn", extraTypeName, 2));
            // Compared byte for byte, since a refused file may be something the user can still
            // repair.
            EXPECT_TRUE (sameBytes (contentOf (top), bytes));
            continue;
        }

        // The label switch rewrites the Default preset; the next instance still loads it.
        LargestOwnEntries::set (*instance);
        EXPECT_TRUE (instance->setDefaultPresetValue (2, "qx_k417_glbl_btn", extraTypeName, 2));
        const auto rewritten = StateBytes::readFile (top);
        // Fatal, because the next instance would otherwise start without the preset and the checks
        // below would only repeat the same failure.
        ASSERT_NE (rewritten, nullptr);
        auto next = makeProcessor();
        EXPECT_EQ (next->getDefaultPresetValue ("qx_k417_glbl_btn", extraTypeName).toString(), "2");
        const auto chunk = chunkOf (*instance);
        EXPECT_TRUE (next->loadStateBytes (chunk.getData(), (int) chunk.getSize()));
    }
}

TEST_F (StateTest, ParameterValuesThatAreNoNumberTakeTheDefaultAndAreNotSaved)
{
    // "Vth": -25 to 10 in steps of 5, default 10; JUCE reads a text that is
    // no number as 0.
    const juce::String id (qx_k417_vth_s), idAttribute ("id=\"" + id + "\"");
    // None of the accepted numbers below is 10, so this value doubles as the mark of a refused
    // text. A text wrongly read as 0 would also stand out against it.
    constexpr float byDefault = 10.0f;

    struct Case
    {
        const char* value;
        float expected;
    };
    // The whole text must be a decimal number: a sign, digits with at most one point, and a
    // complete exponent are accepted, while spaces on either side, a comma, a hexadecimal form or
    // letters after the digits are not. An exponent too large or too small for a number also leads
    // to the default.
    const Case cases[] = {
        { "1e2222222222", byDefault },
        { "-1e2222222222", byDefault },
        { "1e-2222222222", byDefault },
        { "1e99999", byDefault },
        { "abc", byDefault },
        { "0x1p200", byDefault },
        { "0abc", byDefault },
        { " -5", byDefault },
        { "-5 ", byDefault },
        { "", byDefault },
        { "0e", byDefault },
        { "--5", byDefault },
        { "0.0.0", byDefault },
        { ".", byDefault },
        { "0,5", byDefault },
        { "-5", -5.0f },
        { "-5.0", -5.0f },
        { "+5", 5.0f },
        { "-0.5e1", -5.0f },
        { "-5.0E+0", -5.0f },
        { "-50e-1", -5.0f },
        { "-.5e1", -5.0f },
        { "0", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        // Moves the parameter to -20 first. It would otherwise sit at its default already, and a
        // load that did nothing would look like a correct fallback.
        load (*p, bytesOf (header + "<K417><PARAM id=\"" + id + "\" value=\"-20.0\"/></K417>"));
        load (*p, bytesOf (header + "<K417><PARAM id=\"" + id + "\" value=\"" + c.value + "\"/></K417>"));
        EXPECT_FLOAT_EQ (plain (*p, id), c.expected);

        const auto chunk = textOf (chunkOf (*p));
        // When the first and the last occurrence are at the same place, the id is not there twice.
        EXPECT_EQ (chunk.indexOf (idAttribute), chunk.lastIndexOf (idAttribute)) << "one entry";
        if (c.expected == byDefault)
        {
            EXPECT_FALSE (chunk.contains ("value=\"" + juce::String (c.value) + "\"")) << "the text is not saved";
        }
    }
}

// The number a parameter entry is checked as is the number the parameter
// gets, however the text writes it. JUCE's own number reader keeps only the
// first 18 digits, the zeros of a fraction among them.
TEST_F (StateTest, ParameterValuesAreAppliedAsTheyAreChecked)
{
    // Each text names the number of a plain one, which the parameter must get.
    struct Case
    {
        const juce::String& id;
        const char* value;
        const char* plainText;
    };
    // In the first case 20 decimals and the exponent 20 cancel out to 3, but the first 18 digits
    // are all zeros and would give 0. Other cases put the surplus digits behind the value or zeros
    // in front of it, where dropping digits has a different effect.
    const Case cases[] = {
        { qx_k417_ratio_s, "0.00000000000000000003e20", "3" },
        { qx_k417_link_s, "0.00000000000000000005e21", "50" },
        { qx_k417_vth_s, "-0.00000000000000000002e21", "-20" },
        { qx_k417_drvamt_s, "0.00000000000000000501e19", "50.1" },
        { qx_k417_drvamt_s, "50.0000000000000000009", "50" },
        { qx_k417_os_s, "0.0000000000000000000000000000000001e34", "1" },
        { qx_k417_mix_s, "0.000000000000000000000000000000000000000000000000000000000001", "0" },
        { qx_k417_rls_s, "000000000000000000000000000000000000000000000000000000000120", "120" },
        { qx_k417_rls_s, "120.00000000000000000000000000000000000000000000000000000001", "120" },
        { qx_k417_inout_s, "-1234e-2", "-12.34" },
        { qx_k417_inout_s, "-0.0000000000000000001234e20", "-12.34" },
        { qx_k417_trimout_s, "3.14159265358979323846264338327950288", "3.1415926535897932" },
        { qx_k417_out_s, "+6E0", "6" },
    };

    const auto stateWith = [] (const juce::String& id, const juce::String& value)
    { return bytesOf (header + "<K417><PARAM id=\"" + id + "\" value=\"" + value + "\"/></K417>"); };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id + " = " + c.value);
        const auto checked = StateBytes::parseParameterValue (c.value);
        ASSERT_TRUE (checked.has_value());
        // Compared as floats because that is what the parameter holds; the long and the short form
        // of pi differ in digits that a float cannot keep.
        EXPECT_EQ ((float) *checked, (float) *StateBytes::parseParameterValue (c.plainText))
            << "the check's own reading";

        // The expected value comes from the parameter itself after the plain text, so any limiting
        // or rounding it does applies to both sides and the comparison can be exact.
        load (*p, stateWith (c.id, c.plainText));
        const float expected = plain (*p, c.id);
        // A state without the tested id puts that parameter back to its default, or to 333 when it
        // is the release itself. The next load cannot then pass on a value left over from the
        // plain text.
        load (*p, stateWith (qx_k417_rls_s, "333"));
        load (*p, stateWith (c.id, c.value));
        EXPECT_EQ (plain (*p, c.id), expected) << "the value applied";

        // The state saved reads back to the same value, by either reader.
        const auto saved = chunkOf (*p);
        const auto xml = StateBytes::read (saved.getData(), (int) saved.getSize());
        ASSERT_NE (xml, nullptr);
        for (const auto* entry : xml->getChildIterator())
        {
            if (entry->getStringAttribute ("id") != c.id)
                continue;
            const auto text = entry->getStringAttribute ("value");
            // The first number is JUCE's own reading of the saved text, the second the checked
            // one. If the saved text were no number, the substitute of minus one million would
            // make the comparison fail without touching an empty optional.
            EXPECT_EQ ((float) text.getDoubleValue(), (float) StateBytes::parseParameterValue (text).value_or (-1.0e6))
                << text;
        }
        load (*p, stateWith (qx_k417_rls_s, "333"));
        load (*p, saved);
        EXPECT_EQ (plain (*p, c.id), expected);
        // Saving again after the reload gives the same bytes, so the written form is stable and
        // does not drift from one session to the next.
        EXPECT_EQ (chunkOf (*p), saved);
    }

    // A text that both readers read alike is kept as it was written.
    load (*p, stateWith (qx_k417_rls_s, "120.00"));
    EXPECT_TRUE (textOf (chunkOf (*p)).contains ("<PARAM id=\"qx_k417_rls_s\" value=\"120.00\"/>"));
}

// Among entries with the same parameter id the last valid one wins, whatever its tag: the EXTRA
// entry with 60 beats the PARAM entry with 50. The "abc" entry does not count, so the ratio stays
// at the earlier 2.0 and does not fall back to its default of 5.
TEST_F (StateTest, OfRepeatedParameterEntriesOnlyTheAppliedOneIsKept)
{
    load (*p,
          bytesOf (header
                   + "<K417><PARAM id=\"qx_k417_rls_s\" value=\"50.0\"/><PARAM id=\"qx_k417_ratio_s\" value=\"2.0\"/>"
                     "<EXTRA id=\"qx_k417_rls_s\" value=\"60.0\"/><PARAM id=\"qx_k417_ratio_s\" value=\"abc\"/>"
                     "<EXTRA id=\"other\" value=\"1\"/><EXTRA id=\"other\" value=\"2\"/></K417>"));

    EXPECT_FLOAT_EQ (plain (*p, qx_k417_rls_s), 60.0f) << "the last entry is applied";
    EXPECT_FLOAT_EQ (plain (*p, qx_k417_ratio_s), 2.0f) << "an entry that is no number counts as missing";

    const auto text = textOf (chunkOf (*p));
    EXPECT_FALSE (text.contains ("value=\"50.0\""));
    EXPECT_FALSE (text.contains ("abc"));
    // The quotes belong to the search text, so that it matches the complete id and not a longer
    // one that contains it.
    EXPECT_EQ (text.indexOf ("\"qx_k417_rls_s\""), text.lastIndexOf ("\"qx_k417_rls_s\""));
    EXPECT_EQ (text.indexOf ("\"qx_k417_ratio_s\""), text.lastIndexOf ("\"qx_k417_ratio_s\""));
    EXPECT_TRUE (text.contains ("<EXTRA id=\"other\" value=\"1\"/><EXTRA id=\"other\" value=\"2\"/>"))
        << "entries that name no parameter stay as they are";
}

TEST_F (StateTest, TextsThatCouldHurtTheXmlParserAreRefused)
{
    // The root counts as the first level, so levels - 1 elements are opened inside it. The release
    // entry with 60 stands before them and shows whether the text was applied.
    const auto nested = [] (int levels, const juce::String& open, const juce::String& close)
    {
        return "<K417><PARAM id=\"qx_k417_rls_s\" value=\"60.0\"/>" + juce::String::repeatedString (open, levels - 1)
            + juce::String::repeatedString (close, levels - 1) + "</K417>";
    };

    struct Case
    {
        const char* what;
        juce::String text;
        bool loads;
    };
    // 32 levels are the most that load. Several refused texts hide their depth from a simple count
    // of brackets: in the quoted case "/>" is part of an attribute value, so the tag stays open
    // and 40 levels really are nested. The last case shows that ordinary XML freedom, such as
    // single quotes, spaces around "=" and character references, is still accepted.
    const Case cases[] = {
        { "32 levels", header + nested (32, "<a>", "</a>"), true },
        { "33 levels", header + nested (33, "<a>", "</a>"), false },
        { "100000 levels", header + nested (100000, "<a>", "</a>"), false },
        { "levels behind a malformed tag",
          header + "<K417><a 'x>" + juce::String::repeatedString ("<b>", 40) + "'></K417>", false },
        { "levels behind a quoted close tag", header + nested (40, "<b x=\"/>\">", "</b>"), false },
        { "levels behind a bad entity",
          header + "<K417><a x=\"&bad\"" + juce::String::repeatedString ("<b>", 40) + ";\"/></K417>", false },
        { "a document type", "<!DOCTYPE K417 [<!ENTITY e \"<PARAM/>\">]><K417>&e;</K417>", false },
        { "an unknown entity", header + "<K417><EXTRA id=\"qx_k417_presetnote\" value=\"&nbsp;\"/></K417>", false },
        { "a zero character reference", header + "<K417><EXTRA id=\"n\" value=\"&#0;\"/></K417>", false },
        { "an unterminated comment", header + "<!-- <K417></K417>", false },
        { "a raw < in an attribute", header + "<K417><EXTRA id=\"n\" value=\"a<b\"/></K417>", false },
        { "entities, single quotes, comments",
          header
              + "<!-- c --><K417 ><PARAM id='qx_k417_rls_s' value = \"60.0\" />"
                "<EXTRA id=\"n\" value=\"&amp;&lt;&#233;&#x1F600;\"/>t&gt;</K417 >",
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Sets 50 first, so a refused text leaves 50 and a loaded one gives 60.
        load (*p, bytesOf (header + "<K417><PARAM id=\"qx_k417_rls_s\" value=\"50.0\"/></K417>"));
        load (*p, bytesOf (c.text));
        EXPECT_FLOAT_EQ (plain (*p, qx_k417_rls_s), c.loads ? 60.0f : 50.0f);
    }

    // Deep foreign content that was accepted is written out again whole.
    load (*p, bytesOf (header + nested (32, "<a>", "</a>")));
    // Of the 31 inner elements the innermost has no content and is written in the short form,
    // which leaves 30 opening tags before it.
    EXPECT_TRUE (textOf (chunkOf (*p)).contains (juce::String::repeatedString ("<a>", 30) + "<a/>"));
}

//==============================================================================
TEST_F (StateTest, EntryOperationsIgnoreLetterCase)
{
    EXPECT_EQ (p->getStateChildValue ("qx_k417_never", extraTypeName).toString(), "-1");

    const int before = p->getValueTreeState().state.getNumChildren();
    p->setStateChildValue (800, "qx_k417_WWidth", extraTypeName);
    EXPECT_EQ (p->getValueTreeState().state.getNumChildren(), before)
        << "the Default preset's wwidth entry was updated";
    p->setStateChildValue (900, qx_k417_wwidth, "extra");
    EXPECT_EQ (p->getValueTreeState().state.getNumChildren(), before);

    const auto v = p->getStateChildValue ("QX_K417_WWIDTH", extraTypeName);
    // The value keeps the type it was set with; it is not turned into text until the state is
    // written.
    EXPECT_TRUE (v.isInt());
    EXPECT_EQ ((int) v, 900);

    // Reading first asks for a child of exactly the type given.
    EXPECT_EQ (p->getStateChildValue (qx_k417_wwidth, "Extra").toString(), "-1");

    // A new key is appended after the existing children, with its value as given.
    p->setStateChildValue (1.5, qx_k417_presetnote, extraTypeName);
    // Differs from the previous key only in case, so it updates that entry. The id keeps the
    // spelling of the first write, as the check of the child shows.
    p->setStateChildValue ("NOTE", "qx_k417_PRESETNOTE", extraTypeName);
    const auto& state = p->getValueTreeState().state;
    // Fatal, because the index used below exists only when exactly one child was added.
    ASSERT_EQ (state.getNumChildren(), before + 1);
    EXPECT_EQ (state.getChild (before).getProperty ("id").toString(), qx_k417_presetnote);
    EXPECT_EQ (state.getChild (before).getProperty ("value").toString(), "NOTE");
    EXPECT_TRUE (p->getUndoManager().canUndo()) << "entry edits are recorded";

    // A type that no child has answers "-1" whatever the key.
    EXPECT_EQ (p->getStateChildValue (qx_k417_presetnote, "OTHER").toString(), "-1");
}

// Only a child of exactly the EXTRA type counts. The AAX instance begins without one, which makes
// it possible to watch the answer change when the first is added.
TEST_F (StateTest, StateHasExtraTellsRestoredFromFresh)
{
    EXPECT_TRUE (p->stateHasExtra()) << "the Default preset's entries";

    auto aax = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    EXPECT_FALSE (aax->stateHasExtra());
    aax->setStateChildValue (1, qx_k417_reddotstate, "extra");
    EXPECT_FALSE (aax->stateHasExtra()) << "the type is compared exactly";
    aax->setStateChildValue (1, qx_k417_version, extraTypeName);
    EXPECT_TRUE (aax->stateHasExtra());
}

TEST (StateBytes, RemoveGainReductionEntryTakesTheFirstOnly)
{
    // A null element is allowed and does nothing.
    removeGainReductionEntry (nullptr);

    // The id is compared exactly and the tag does not matter: the EXTRA entry goes because it is
    // first, the second match stays, and the upper-case id is no match at all. The n attribute
    // tells the two matches apart.
    auto xml = juce::parseXML (
        "<K417><PARAM id=\"a\"/><EXTRA id=\"qx_k417_gainreduction_val\" n=\"1\"/>"
        "<PARAM id=\"qx_k417_gainreduction_val\" n=\"2\"/><PARAM id=\"QX_K417_GAINREDUCTION_VAL\"/></K417>");
    ASSERT_NE (xml, nullptr);
    removeGainReductionEntry (xml.get());
    ASSERT_EQ (xml->getNumChildElements(), 3);
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("n"), "2");
    EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("id"), "QX_K417_GAINREDUCTION_VAL");
}

//==============================================================================
namespace
{
    // A presets tree: the Default preset at the top, presets beside it, and a
    // user preset named Default in a sub-folder.
    class DefaultPresetEntries : public StateTest
    {
    protected:
        void SetUp() override
        {
            // The base class makes the processor that the folder and the file below are asked
            // from. A failed assertion in this function keeps the test body from running.
            StateTest::SetUp();
            folder = p->getPresetList().getPresetsFolder();
            top = p->getPresetList().findDefaultPresetFile();
            ASSERT_EQ (top, folder.getChildFile ("Default.K417Preset"));

            sub = folder.getChildFile ("Drums/Default.K417Preset");
            beside = folder.getChildFile ("Punchy.K417Preset");
            ASSERT_TRUE (sub.getParentDirectory().createDirectory());
            ASSERT_TRUE (sub.replaceWithData (fileBytes ("sub").getData(), fileBytes ("sub").getSize()));
            ASSERT_TRUE (beside.replaceWithData (fileBytes ("beside").getData(), fileBytes ("beside").getSize()));
        }

        // The label ends up as the value of the button entry, so a value that is read back tells
        // which of the files it came from.
        static juce::MemoryBlock fileBytes (const juce::String& label)
        {
            return bytesOf (header
                            + "<K417><PARAM id=\"qx_k417_rls_s\" value=\"99.0\"/>"
                              "<EXTRA id=\"qx_k417_glbl_btn\" value=\""
                            + label + "\"/></K417>");
        }

        juce::File folder, top, sub, beside;
    };
}

TEST_F (DefaultPresetEntries, OnlyTheTopFileIsReadAndWritten)
{
    // Taken before any write, because the sub-folder file shares the Default name and the other
    // one shares the folder; neither may be picked up by mistake.
    const auto subBefore = contentOf (sub), besideBefore = contentOf (beside);

    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_glbl_btn", extraTypeName).toString(), "InvalidTree")
        << "the Default preset has no label entry yet";

    // The type exists, the key does not: a new entry, which then gets the value.
    p->setDefaultPresetValue (2, "qx_k417_glbl_btn", extraTypeName, 1);
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_glbl_btn", extraTypeName).toString(), "2");
    // In the file the type is matched without regard to case while the key is exact, the reverse
    // of reading the live state.
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_glbl_btn", "extra").toString(), "2");
    EXPECT_EQ (p->getDefaultPresetValue ("QX_K417_GLBL_BTN", extraTypeName).toString(), "InvalidTree")
        << "keys in the file are compared exactly";

    // The entry exists by now, so it is updated and the last argument, 7, appears nowhere.
    p->setDefaultPresetValue (1, "qx_k417_glbl_btn", "Extra", 7);
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_glbl_btn", extraTypeName).toString(), "1");
    EXPECT_EQ (p->getDefaultPresetValue (qx_k417_wwidth, extraTypeName).toString(), "765.0");
    EXPECT_EQ (p->getDefaultPresetValue (qx_k417_rls_s, "PARAM").toString(), "40.0");
    // The key exists, but only under PARAM; key and type must match on the same entry.
    EXPECT_EQ (p->getDefaultPresetValue (qx_k417_rls_s, extraTypeName).toString(), "InvalidTree");

    EXPECT_EQ (contentOf (sub), subBefore);
    EXPECT_EQ (contentOf (beside), besideBefore);

    const auto text = textOf (contentOf (top));
    // One button entry stands at the end after two writes, behind entries whose texts have not
    // changed.
    EXPECT_TRUE (text.endsWith (
        "<EXTRA id=\"qx_k417_wheight\" value=\"562.0\"/><EXTRA id=\"qx_k417_glbl_btn\" value=\"1\"/></K417>"));
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, ".*").size(), 0) << "no temporary file left behind";

    // The live state is not touched by either operation.
    EXPECT_EQ (p->getStateChildValue ("qx_k417_glbl_btn", extraTypeName).toString(), "-1");
}

TEST_F (DefaultPresetEntries, EntriesAreMatchedOnTheirFirstAttribute)
{
    const juce::String text = header
        + "<k417><PARAM id=\"qx_k417_rls_s\" value=\"99.0\"/>"
          "<extra value=\"a\" id=\"qx_k417_glbl_btn\"/>"
          "<OTHER id=\"qx_k417_label\" value=\"x\"/>"
          "<EXTRA id=\"qx_k417_label\"/></k417>";
    // Three situations in one file: an entry whose attributes are in the other order, one key
    // under two tags, and an entry with a single attribute. The lower-case root and "extra" tags
    // are there for the letter case rules.
    const auto b = bytesOf (text);
    ASSERT_TRUE (top.replaceWithData (b.getData(), b.getSize()));

    // "value" comes first here, so its text is the key and "id" the second attribute.
    EXPECT_EQ (p->getDefaultPresetValue ("a", extraTypeName).toString(), "qx_k417_glbl_btn");
    // The id is the second attribute of that entry, and only the first is used as the key.
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_glbl_btn", extraTypeName).toString(), "InvalidTree");
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_label", extraTypeName).toString(), "") << "no second attribute";

    // An entry of the key exists under another tag: nothing is appended; the
    // EXTRA entry of that key gets the value.
    p->setDefaultPresetValue ("on", "qx_k417_label", extraTypeName, "new");
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_label", extraTypeName).toString(), "on");
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_label", "OTHER").toString(), "x");
    // The entry had no value attribute, so the write had to add one and not just change a text.
    EXPECT_EQ (textOf (contentOf (top)).indexOf ("<EXTRA id=\"qx_k417_label\" value=\"on\"/>") > 0, true);
    EXPECT_TRUE (textOf (contentOf (top)).startsWith (header + "<K417>"));

    // No child of the type at all: the entry is added all the same.
    EXPECT_TRUE (p->setDefaultPresetValue ("z", "qx_k417_new", "NOTYPE", "w"));
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_new", "NOTYPE").toString(), "z");
    EXPECT_TRUE (textOf (contentOf (top)).endsWith ("<NOTYPE id=\"qx_k417_new\" value=\"z\"/></K417>"));
}

// Whatever entries the Default preset has, a value written into it is the
// value read back, and every other entry keeps its value.
TEST_F (DefaultPresetEntries, WrittenValueIsReadBack)
{
    struct Case
    {
        const char* entries;
        const char* key;
        const char* type;
    };
    const Case cases[] = {
        { "<PARAM id=\"qx_k417_rls_s\" value=\"99.0\"/>", "qx_k417_glbl_btn", "EXTRA" }, // no entry of the type
        { "", "qx_k417_wwidth", "EXTRA" },                                               // no entries at all
        { "<OTHER id=\"qx_k417_glbl_btn\" value=\"o\"/>", "qx_k417_glbl_btn",
          "EXTRA" }, // the key under another tag only
        { "<EXTRA id=\"qx_k417_wwidth\" value=\"700.0\"/>", "qx_k417_wheight", "extra" }, // the type, not the key
        { "<EXTRA id=\"qx_k417_glbl_btn\" value=\"1\"/>", "qx_k417_glbl_btn", "EXTRA" },  // the entry itself
    };

    for (const auto& c : cases)
    {
        const auto b = bytesOf (header + "<K417>" + c.entries + "</K417>");
        ASSERT_TRUE (top.replaceWithData (b.getData(), b.getSize()));

        // The last argument, 1, differs from the value, 2, so reading 2 shows that the value
        // itself was stored even where the entry had to be created first.
        EXPECT_TRUE (p->setDefaultPresetValue (2, c.key, c.type, 1)) << c.entries;
        EXPECT_EQ (p->getDefaultPresetValue (c.key, c.type).toString(), "2") << c.entries;
        EXPECT_EQ (p->getDefaultPresetValue (c.key, extraTypeName).toString(), "2") << c.entries;

        // The second write meets the entry the first one made or changed. It must update it; a
        // further entry would make the first and last match below differ.
        EXPECT_TRUE (p->setDefaultPresetValue (3, c.key, c.type, 1)) << c.entries;
        EXPECT_EQ (p->getDefaultPresetValue (c.key, c.type).toString(), "3") << "one entry, updated";
        EXPECT_EQ (textOf (contentOf (top)).indexOf (juce::String ("id=\"") + c.key + "\" value=\"3\""),
                   textOf (contentOf (top)).lastIndexOf (juce::String ("id=\"") + c.key + "\" value=\"3\""));
        if (juce::String (c.entries).contains ("OTHER"))
        {
            EXPECT_EQ (p->getDefaultPresetValue (c.key, "OTHER").toString(), "o");
        }
        if (juce::String (c.entries).contains ("qx_k417_rls_s"))
        {
            EXPECT_EQ (p->getDefaultPresetValue (qx_k417_rls_s, "PARAM").toString(), "99.0");
        }
    }

    // With no file there is nothing to change, so the write reports failure.
    top.deleteFile();
    EXPECT_FALSE (p->setDefaultPresetValue (2, "qx_k417_glbl_btn", extraTypeName, 1)) << "no Default preset";
}

TEST_F (DefaultPresetEntries, MissingOrDamagedDefaultPresetGivesInvalidTree)
{
    // Nothing at all, the magic alone, a well-formed text with a foreign root, and a preset whose
    // last 10 bytes are missing: the closing zero, the end tag and the "/>" of the last entry.
    const juce::MemoryBlock damaged[] = {
        juce::MemoryBlock(), juce::MemoryBlock ("VC2!", 4), bytesOf (header + "<OTHER/>"),
        juce::MemoryBlock (fileBytes ("x").getData(), fileBytes ("x").getSize() - 10)
    };
    for (const auto& b : damaged)
    {
        top.deleteFile();
        // JUCE's replaceWithData deletes the file when it is given no bytes, so the empty case
        // needs a file that is created and then left alone.
        ASSERT_TRUE (top.create());
        if (! b.isEmpty())
        {
            ASSERT_TRUE (top.replaceWithData (b.getData(), b.getSize()));
        }

        EXPECT_EQ (p->getDefaultPresetValue (qx_k417_rls_s, "PARAM").toString(), "InvalidTree");
        p->setDefaultPresetValue (1, "qx_k417_glbl_btn", extraTypeName, 1);
        EXPECT_TRUE (sameBytes (contentOf (top), b)) << "a damaged Default preset is left as it is";
    }

    top.deleteFile();
    EXPECT_EQ (p->getDefaultPresetValue (qx_k417_rls_s, "PARAM").toString(), "InvalidTree");
    p->setDefaultPresetValue (1, "qx_k417_glbl_btn", extraTypeName, 1);
    // Writing a value does not bring a missing Default preset into being.
    EXPECT_FALSE (top.exists());
    // An empty file object gives the same answer as a missing file.
    EXPECT_EQ (DefaultPresetFile (juce::File()).getValue ("a", "b").toString(), "InvalidTree");
}

TEST_F (DefaultPresetEntries, DefaultNameInAnotherLetterCase)
{
    // Exact name first; without it, the name in another letter case.
    const auto lower = folder.getChildFile ("default.k417preset");
    // Besides Default.K417Preset this makes a second file only where the file system tells letter
    // case apart, which the test relies on.
    const auto b = fileBytes ("lower");
    ASSERT_TRUE (lower.replaceWithData (b.getData(), b.getSize()));
    // The exact name is still there and has no button entry, so the answer must not come from the
    // other file, which has one.
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_glbl_btn", extraTypeName).toString(), "InvalidTree");

    top.deleteFile();
    EXPECT_EQ (p->getDefaultPresetValue ("qx_k417_glbl_btn", extraTypeName).toString(), "lower");
}

TEST_F (DefaultPresetEntries, TextContentIsDroppedWhenRewritten)
{
    // JUCE's single-line writer crashes on an element with long attributes
    // that follows a text node.
    const auto b = bytesOf (header
                            + "<K417>stray text<EXTRA id=\"qx_k417_presetnote\" value=\"a rather long note, longer than"
                              " sixty characters, so that the writer wants a new line\"/></K417>");
    // The stray text stands directly before an element with a long attribute, the combination
    // described above, so the rewrite below meets it.
    ASSERT_TRUE (top.replaceWithData (b.getData(), b.getSize()));

    p->setDefaultPresetValue (2, "qx_k417_glbl_btn", extraTypeName, 1);
    const auto text = textOf (contentOf (top));
    EXPECT_FALSE (text.contains ("stray"));
    // Only the text is dropped; the long note stays, with the new entry behind it.
    EXPECT_TRUE (text.endsWith ("new line\"/><EXTRA id=\"qx_k417_glbl_btn\" value=\"2\"/></K417>"));
}

// A host may save or restore on its own thread while the editor reads and
// writes entries on the message thread.
TEST (StateThreads, HostSavesAndRestoresWhileEntriesAreEdited)
{
    TestEnvironment::wipeHome();
    auto p = makeProcessor();
    juce::MemoryBlock preset;
    // This preset includes the entries of the Default preset, so there is an EXTRA entry and a
    // width of 765.0 both before and after a restore. The checks in both threads rest on that.
    p->copyStateToMemory (preset);

    std::atomic<bool> done { false };
    std::thread host (
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                juce::MemoryBlock chunk;
                p->getStateInformation (chunk);
                // 200 saves and, on each fourth round, one restore, 50 in all. The restores
                // replace the tree that the other thread is editing.
                if (i % 4 == 0)
                    p->setStateInformation (preset.getData(), (int) preset.getSize());
                // False here would mean that the tree was seen halfway through a replacement.
                EXPECT_TRUE (p->stateHasExtra());
            }
            done = true;
        });

    for (int i = 0; ! done; ++i)
    {
        p->setStateChildValue (i, qx_k417_presetnote, extraTypeName);
        (void) p->getStateChildValue (qx_k417_wwidth, extraTypeName);
        // Alternates between the valid modes 1 and 2, and the speed below stays within 0 to 99, so
        // no value is one that the checks on restore would turn down.
        p->setIoMeterMode (1 + (i & 1));
        p->setVuSpeed (i % 100);
    }
    // The thread uses the processor and the preset by reference, so it has to end before they go
    // out of scope and before the last check.
    host.join();

    EXPECT_TRUE (p->getStateChildValue (qx_k417_wwidth, extraTypeName).toString() == "765.0");
}

// A host restoring and saving on its own thread while another thread automates
// and the message thread runs its loop: the value tree state's own timer then
// flushes the parameter changes into the undo manager, the processor's timers
// run, and the editor writes entries. Every touch of the undo manager must be
// excluded from every other.
TEST (StateThreads, HostRestoresWhileTheMessageLoopFlushesParameterChanges)
{
    TestEnvironment::wipeHome();
    auto p = makeProcessor();
    juce::MemoryBlock preset;
    p->copyStateToMemory (preset);

    // Several parameters, so that a flush can find more than one change waiting.
    const juce::String ids[] = { qx_k417_rls_s, qx_k417_mix_s, qx_k417_link_s, qx_k417_drvamt_s };

    std::atomic<bool> done { false };
    std::thread automation (
        [&]
        {
            for (int step = 0; ! done.load(); ++step)
            {
                for (const auto& id : ids)
                {
                    auto& param = parameterOf (*p, id);
                    // The value must be between 0 and 1. For an id of 13 characters the steps give
                    // 0.13, 0.50, 0.87, 0.23 and so on; as 37 and 101 have no common factor, all
                    // hundredths from 0 to 1 come up, and successive values differ so that there
                    // is something to flush.
                    param.setValueNotifyingHost ((float) ((step * 37 + id.length()) % 101) / 100.0f);
                }
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    std::thread host (
        [&]
        {
            for (int i = 0; i < 300; ++i)
            {
                p->setStateInformation (preset.getData(), (int) preset.getSize());
                juce::MemoryBlock chunk;
                p->getStateInformation (chunk);
                // With 300 rounds these pauses add up to at least 0.6 seconds, which gives the
                // timers on the message thread time to run between restores.
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            // Ends the automation thread as well as the loop below; without it neither would stop.
            done = true;
        });

    // This thread is the message thread: the value tree state's flush and the
    // processor's latency timer run from its loop.
    for (int i = 0; ! done.load(); ++i)
    {
        // Timer callbacks are delivered only while the message loop runs, so each round gives it 5
        // milliseconds before making its own edit.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        p->setStateChildValue (i, qx_k417_presetnote, extraTypeName);
        p->beginUndoTransaction(); // as a control's gesture starts one
    }

    host.join();
    // The automation loop leaves on the same flag that the host thread has set, so this join
    // cannot wait for long.
    automation.join();
    // None of the threads writes the width, so it must still be the preset's value after all the
    // restores.
    EXPECT_EQ (p->getStateChildValue (qx_k417_wwidth, extraTypeName).toString(), "765.0");
}
