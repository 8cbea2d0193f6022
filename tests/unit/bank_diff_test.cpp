// What differs between two banks: two sounds' words aligned so that an insertion stays one,
// hunks with their positions and context, and what a bank holds beside its sounds.
#include "soundbank/bank_diff.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/bank_fixture.h"

namespace tonebank::soundbank {
namespace {

using testing::loadBank;
using testing::makeBankFile;
using Kind = AlignedWord::Kind;

// The alignment as one character a step: '=' alike, '-' removed, '+' added.
std::string shape(const std::vector<AlignedWord>& steps) {
    std::string out;
    for (const AlignedWord& step : steps) {
        out += step.kind == Kind::common ? '=' : step.kind == Kind::removed ? '-' : '+';
    }
    return out;
}

std::vector<std::uint16_t> run(std::uint16_t from, int count) {
    std::vector<std::uint16_t> words;
    for (int i = 0; i < count; ++i) words.push_back(static_cast<std::uint16_t>(from + i));
    return words;
}

TEST(WordAlignment, AnInsertionOrADeletionLeavesTheWordsAfterItAlike) {
    const auto ten = run(100, 10);
    std::vector<std::uint16_t> inserted = ten;
    inserted.insert(inserted.begin() + 5, {7, 8, 9});
    std::vector<std::uint16_t> deleted = ten;
    deleted.erase(deleted.begin() + 2, deleted.begin() + 6);
    std::vector<std::uint16_t> changed = ten;
    changed[4] = 1;
    struct Case {
        const char* what;
        std::vector<std::uint16_t> before, after;
        std::string shape;
    };
    const std::vector<Case> cases = {
        {"alike", ten, ten, "=========="},
        {"three inserted in the middle", ten, inserted, "=====+++====="},
        {"four deleted", ten, deleted, "==----===="},
        {"one changed: removed, then added", ten, changed, "====-+====="},
        {"all new", {}, {1, 2}, "++"},
        {"all gone", {1, 2}, {}, "--"},
        {"nothing at all", {}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<AlignedWord> steps = alignWords(c.before, c.after);
        EXPECT_EQ(shape(steps), c.shape);
        // Every word of each side appears once, in order, at its own position.
        long oldAt = 0, newAt = 0;
        for (const AlignedWord& step : steps) {
            if (step.kind != Kind::added) {
                EXPECT_EQ(step.oldSample, ++oldAt);
                EXPECT_EQ(step.word, c.before[oldAt - 1]);
            }
            if (step.kind != Kind::removed) {
                EXPECT_EQ(step.newSample, ++newAt);
                EXPECT_EQ(step.word, c.after[newAt - 1]);
            }
        }
        EXPECT_EQ(oldAt, static_cast<long>(c.before.size()));
        EXPECT_EQ(newAt, static_cast<long>(c.after.size()));
    }
}

BankDiff diffOf(const Bytes& a, const Bytes& b, long context = 3) {
    return diffBanks(a, loadBank(a), b, loadBank(b), context);
}

TEST(BankDiff, HunksGiveThePositionsOfTheirWordsWithContextAroundEachChange) {
    const auto forty = run(100, 40);
    std::vector<std::uint16_t> edited = forty;
    edited.insert(edited.begin() + 10, {1, 2});  // after sample 10
    edited[30] = 3;                              // was sample 29 (1-based), now 31
    const BankDiff diff = diffOf(makeBankFile({{"A", forty}}), makeBankFile({{"A", edited}}));
    ASSERT_EQ(diff.sounds.size(), 1u);
    const SoundDiff& sound = diff.sounds[0];
    EXPECT_EQ(sound.number, 1);
    EXPECT_EQ(sound.inserted, 2);
    EXPECT_EQ(sound.changed, 1);
    EXPECT_EQ(sound.removed, 0);
    ASSERT_EQ(sound.hunks.size(), 2u) << "changes far apart are hunks of their own";
    const WordHunk& first = sound.hunks[0];
    EXPECT_EQ(first.oldStart, 8);
    EXPECT_EQ(first.oldCount, 6);
    EXPECT_EQ(first.newStart, 8);
    EXPECT_EQ(first.newCount, 8);
    EXPECT_EQ(shape(first.lines), "===++===");
    const WordHunk& second = sound.hunks[1];
    EXPECT_EQ(second.oldStart, 26);
    EXPECT_EQ(second.newStart, 28);
    EXPECT_EQ(shape(second.lines), "===-+===");

    // Closer than two contexts, two changes share a hunk; no context, each stands alone.
    std::vector<std::uint16_t> near = forty;
    near[10] = 1;
    near[15] = 2;
    EXPECT_EQ(
        diffOf(makeBankFile({{"A", forty}}), makeBankFile({{"A", near}})).sounds[0].hunks.size(),
        1u);
    const BankDiff bare = diffOf(makeBankFile({{"A", forty}}), makeBankFile({{"A", near}}), 0);
    ASSERT_EQ(bare.sounds[0].hunks.size(), 2u);
    EXPECT_EQ(shape(bare.sounds[0].hunks[0].lines), "-+");
    EXPECT_EQ(bare.sounds[0].hunks[0].oldStart, 11);

    // A side with no words starts at the sample before, as in a unified diff.
    const BankDiff grown =
        diffOf(makeBankFile({{"A", run(100, 4)}}), makeBankFile({{"A", run(100, 6)}}), 1);
    ASSERT_EQ(grown.sounds[0].hunks.size(), 1u);
    EXPECT_EQ(grown.sounds[0].hunks[0].oldStart, 4);
    EXPECT_EQ(grown.sounds[0].hunks[0].oldCount, 1);
    EXPECT_EQ(grown.sounds[0].hunks[0].newCount, 3);
    const BankDiff fresh = diffOf(makeBankFile({}), makeBankFile({{"A", {5, 6}}}), 3);
    ASSERT_EQ(fresh.sounds[0].hunks.size(), 1u);
    EXPECT_EQ(fresh.sounds[0].hunks[0].oldStart, 0);
    EXPECT_EQ(fresh.sounds[0].hunks[0].oldCount, 0);
    EXPECT_EQ(fresh.sounds[0].hunks[0].newStart, 1);
    EXPECT_TRUE(fresh.sounds[0].renamed);
}

// B's words from A's and the hunks alone, as a patch program applies a unified diff: the words
// outside the hunks are A's, in order.
std::vector<std::uint16_t> patched(const std::vector<std::uint16_t>& a,
                                   const std::vector<WordHunk>& hunks) {
    std::vector<std::uint16_t> b;
    long next = 1;  // A's next sample to copy
    for (const WordHunk& hunk : hunks) {
        const long first = hunk.oldCount == 0 ? hunk.oldStart + 1 : hunk.oldStart;
        for (; next < first; ++next) b.push_back(a.at(next - 1));
        long olds = 0, news = 0;
        for (const AlignedWord& line : hunk.lines) {
            if (line.kind != Kind::added) {
                EXPECT_EQ(line.oldSample, next);
                EXPECT_EQ(line.word, a.at(next - 1));
                ++next;
                ++olds;
            }
            if (line.kind != Kind::removed) {
                b.push_back(line.word);
                ++news;
                EXPECT_EQ(line.newSample, static_cast<long>(b.size()));
            }
        }
        EXPECT_EQ(olds, hunk.oldCount);
        EXPECT_EQ(news, hunk.newCount);
    }
    for (; next <= static_cast<long>(a.size()); ++next) b.push_back(a.at(next - 1));
    return b;
}

TEST(BankDiff, TheHunksAloneTurnTheOldWordsIntoTheNew) {
    std::mt19937 random(2026);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        // A few values only, so that many words match by chance and the alignment has choices.
        std::vector<std::uint16_t> a(random() % 60);
        for (auto& w : a) w = static_cast<std::uint16_t>(random() % 4);
        std::vector<std::uint16_t> b = a;
        for (int edit = 0, edits = static_cast<int>(random() % 6); edit < edits; ++edit) {
            const std::size_t at = b.empty() ? 0 : random() % b.size();
            switch (random() % 3) {
                case 0:
                    b.insert(b.begin() + static_cast<long>(at),
                             static_cast<std::uint16_t>(random() % 4));
                    break;
                case 1:
                    if (!b.empty()) b.erase(b.begin() + static_cast<long>(at));
                    break;
                default:
                    if (!b.empty()) b[at] = static_cast<std::uint16_t>(random() % 4);
                    break;
            }
        }
        const long context = static_cast<long>(random() % 4);
        const BankDiff diff = diffOf(makeBankFile({{"A", a}}), makeBankFile({{"A", b}}), context);
        if (a == b) {
            EXPECT_TRUE(diff.alike());
            continue;
        }
        ASSERT_EQ(diff.sounds.size(), 1u);
        EXPECT_EQ(patched(a, diff.sounds[0].hunks), b);
        const SoundDiff& sound = diff.sounds[0];
        EXPECT_EQ(static_cast<long>(a.size()) - sound.removed - sound.changed + sound.inserted +
                      sound.changed,
                  static_cast<long>(b.size()));
    }
}

TEST(BankDiff, WhatABankHoldsBesideItsSoundsIsComparedForItsMeaning) {
    const Bytes bank = makeBankFile({{"A", {1000, 2000}}, {"B", {3000}}});

    // A sound that grows moves the header's size field with it: no change of the header.
    const BankDiff grown = diffOf(bank, makeBankFile({{"A", {1000, 2000, 5}}, {"B", {3000}}}));
    EXPECT_FALSE(grown.headerDiffers);
    EXPECT_EQ(grown.sounds.size(), 1u);

    Bytes header = bank;
    header[10] = 7;
    EXPECT_TRUE(diffOf(bank, header).headerDiffers);
    EXPECT_FALSE(diffOf(bank, header).alike());

    Bytes trailer = bank;
    trailer.push_back(0x1A);
    const BankDiff trailing = diffOf(bank, trailer);
    EXPECT_TRUE(trailing.trailerDiffers);
    EXPECT_TRUE(trailing.sounds.empty());

    // The same sounds with a gap before the first one's data: alike, laid out otherwise.
    Bytes moved = bank;
    moved.insert(moved.begin() + kDataStart, {0, 0});
    for (int k = 1; k <= kSoundCount; ++k) {
        const std::size_t at = kHeaderBytes + kEntryBytes * static_cast<std::size_t>(k - 1);
        testing::putWord(moved, at,
                         static_cast<std::uint16_t>((moved[at] | moved[at + 1] << 8) + 2));
    }
    const BankDiff layout = diffOf(bank, moved);
    EXPECT_TRUE(layout.alike());
    EXPECT_TRUE(layout.layoutOnly);
    EXPECT_FALSE(diffOf(bank, bank).layoutOnly);

    // A name's tail and the attributes are told apart from a rename.
    Bytes tail = bank;
    tail[kHeaderBytes + 4 + 5] = 'X';  // after "A" and its NUL
    tail[kHeaderBytes + 3] = 9;        // attr2
    const BankDiff named = diffOf(bank, tail);
    ASSERT_EQ(named.sounds.size(), 1u);
    EXPECT_FALSE(named.sounds[0].renamed);
    EXPECT_TRUE(named.sounds[0].nameTailChanged);
    EXPECT_TRUE(named.sounds[0].attributesChanged);
    EXPECT_TRUE(named.sounds[0].hunks.empty());
}

}  // namespace
}  // namespace tonebank::soundbank
