#pragma once
// TPosOffers: the store's promotional offers (offers.dbf) and the re-pricing of a sale by
// them. Offers work on mixes: a line belongs to the mix its item names, an offer names one
// mix (MIX1) or two (MIX1 and MIX2). The mix count list holds, per mix named by some offer,
// the whole units not yet used up by an offer in the current evaluation.
//
// Line marks: STAT bit 1, the line is priced by an offer; bit 2, the line is held by an
// offer (taken by it at its own price, or its price fixed by it).
#include <array>
#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/Currency.h"

class TSell;
class TSellItem;
class TDbfTable;
class TPosOffers;

// A frequent shopper's progress towards the club offer.
struct TFsOfferInfo {
    int ShopperCount = 0;
    int OfferTarget = 0;   // the offer's AFTER
    std::string OfferName;
};

inline constexpr uint16_t kOfferPricedBit = 1u << 1;
inline constexpr uint16_t kOfferHeldBit = 1u << 2;

// A line of the sale by its number and itself: the offers' line lists are walked many
// times a re-pricing, and lines keep their place while it runs (splits only append).
struct TOfferLine {
    int No = 0;
    TSellItem* Line = nullptr;
};

// An offer's lines in sale order. They are taken mostly from the front, which only moves
// the front on instead of shifting the rest down.
class TOfferLines {
public:
    bool empty() const { return FFront == FItems.size(); }
    size_t size() const { return FItems.size() - FFront; }
    const TOfferLine& operator[](size_t k) const { return FItems[FFront + k]; }
    auto begin() const { return FItems.begin() + static_cast<std::ptrdiff_t>(FFront); }
    auto end() const { return FItems.end(); }
    void push_back(TOfferLine Line) { FItems.push_back(Line); }
    void clear() {
        FItems.clear();
        FFront = 0;
    }
    // The line at Pos, which leaves the list.
    TOfferLine Take(size_t Pos) {
        const TOfferLine taken = (*this)[Pos];
        if (Pos == 0) ++FFront;
        else FItems.erase(begin() + static_cast<std::ptrdiff_t>(Pos));
        return taken;
    }

private:
    std::vector<TOfferLine> FItems;
    size_t FFront = 0;
};

class TPosOffer {
protected:
    enum class TKind { Dow, Bogo, Bait, Combo, Bngtr, QtyDisc };
    TPosOffer(TPosOffers* Owner, TKind Kind) : FOwner(Owner), FKind(Kind) {}

public:
    virtual ~TPosOffer() = default;

    // --- the record
    int TYPE = 0;
    std::string OFFERNAME, OFFERID, MIX1, MIX2;
    // The mixes' numbers in the owner's mix list (-1: none), given at the load.
    int Mix1Id = -1, Mix2Id = -1;
    Currency DISC, DOLLARS;
    int AFTER = 0, UNTIL = 0, MAXQTY = 0;
    bool CHEAPEST = false, noprompt = false, VIP = false;
    std::array<bool, 7> Days{};                 // Sunday .. Saturday
    std::array<Currency, 6> qty{}, dol{};       // tiers 2..5 at [2..5]

    // --- one evaluation
    int Count = 0, Count2 = 0;
    // Units this offer priced since the offers were last loaded.
    int Used = 0;

    // Whether the offer applies to the sale now; fills Count, Count2 and the line lists.
    bool Evaluate();
    // Evaluate, then Apply when it applies; the working lists are dropped in every case.
    void Run();
    virtual void Apply() = 0;
    // One more unit of the mix would reach the reward.
    virtual bool NeedsOneMore() { return false; }
    void ApplyPercent(TOfferLine Line, Currency Percent);
    void SetLinePrice(TOfferLine Line, Currency Price);

protected:
    // Held rather than asked of the class: an evaluation and every line an offer prices ask it.
    TKind Kind() const { return FKind; }
    TSell& Sale() const;
    // The most units still wanted; MAXQTY without limit for the shopper's club offer.
    int MaxQty() const;
    // Takes the line at Pos of List for at most Wanted units: a line holding more whole
    // units is split first and its remainder joins the end of List. Returns the line
    // and its units; the line leaves List.
    TOfferLine TakeLine(TOfferLines& List, size_t Pos, int Wanted, int& Units);
    // Splits Wanted units off the taken line; the rest joins the end of List.
    void SplitOff(TOfferLines& List, TOfferLine Taken, int Wanted);
    // The tier reached by Reach units (5 down to 2), 0 when none.
    int TierFor(int Reach) const;
    void ClearLists();
    // The count of one of the offer's own mixes, by its number (-1: none, reads 0).
    int MixCount(int MixId) const;
    void AddMix(int MixId, int Delta);

    TPosOffers* FOwner;
    const TKind FKind;
    TOfferLines FMix1Lines, FMix2Lines, FPricedLines;
    bool FClubOffer = false;   // the shopper's club offer, this evaluation
};

class TPosDowOffer : public TPosOffer {
public:
    explicit TPosDowOffer(TPosOffers* Owner) : TPosOffer(Owner, TKind::Dow) {}
    void Apply() override;
};

class TPosBogoOffer : public TPosOffer {
public:
    explicit TPosBogoOffer(TPosOffers* Owner) : TPosOffer(Owner, TKind::Bogo) {}
    void Apply() override;
    bool NeedsOneMore() override;
private:
    void Reward(TOfferLine Line);
};

class TPosBaitOffer : public TPosOffer {
public:
    explicit TPosBaitOffer(TPosOffers* Owner) : TPosOffer(Owner, TKind::Bait) {}
    void Apply() override;
};

class TPosComboOffer : public TPosOffer {
public:
    explicit TPosComboOffer(TPosOffers* Owner) : TPosOffer(Owner, TKind::Combo) {}
    void Apply() override;
};

class TPosBngtrOffer : public TPosOffer {
public:
    explicit TPosBngtrOffer(TPosOffers* Owner) : TPosOffer(Owner, TKind::Bngtr) {}
    void Apply() override;
};

class TPosQtyDiscOffer : public TPosOffer {
public:
    explicit TPosQtyDiscOffer(TPosOffers* Owner) : TPosOffer(Owner, TKind::QtyDisc) {}
    void Apply() override;
    bool NeedsOneMore() override;
};

using TPosOfferList = std::vector<std::unique_ptr<TPosOffer>>;

class TPosOffers {
public:
    static constexpr const char* kUnit = "ZelOffers";

    TPosOffers();
    ~TPosOffers();
    TPosOffers(const TPosOffers&) = delete;
    TPosOffers& operator=(const TPosOffers&) = delete;

    // The sale priced; null: CurrentSale.
    TSell* Sale = nullptr;

    // Reloads every offer of the data module's offers table.
    void Load();
    void ApplyToSale();
    void AddLine(int LineNo);
    void RemoveLine(TSellItem& Line);
    void CountLine(TSellItem& Line);
    // 0 when the operator will add one more item, else 1.
    int AskBuyOneMore();

    std::string GetOfferName(const std::string& OfferId) const;
    TPosOffer* FindOffer(const std::string& OfferId) const;
    bool OfferExists(const std::string& OfferId) const { return FindOffer(OfferId) != nullptr; }
    // Adds Delta to the mix's count (Delta 0 reads it); a mix no offer names reads 0.
    int AddMixCount(const std::string& Mix, int Delta);
    bool HasMix(const std::string& Mix) const;

    int ShopperOfferCount();
    void AddShopperOfferCount(int N);
    void GetShopperOfferInfo(TFsOfferInfo& Info);

    const TPosOfferList& List() const { return FOffers; }
    // The offer of the shopper's club, null when the sale has no such shopper or offer.
    TPosOffer* ClubOffer() const;
    bool IsClubListed(const std::string& OfferId) const { return FClubOffers.count(OfferId) > 0; }

    TSell& CurrentSaleRef() const;

private:
    friend class TPosOffer;
    struct TFileStamp {
        bool Known = false, Settled = false;
        uint64_t Inode = 0;
        int64_t Size = 0, Changed = 0;
        bool operator==(const TFileStamp& o) const {
            return Known == o.Known && (!Known || (Inode == o.Inode && Size == o.Size && Changed == o.Changed));
        }
    };
    std::array<std::string, 4> NamesNow() const;
    bool NamesAsLoaded() const;
    static std::string PathOf(TDbfTable& Table);
    static TFileStamp StampOf(const std::string& Path);
    void LoadIfChanged();
    uint64_t SaleSerial() const;
    // The sale's lines of a mix in sale order while the whole sale is re-priced, else null.
    const std::vector<TOfferLine>* LinesOfMix(int MixId);
    void GroupNewLines();
    // The number of a mix named by some offer, -1 for any other.
    int MixId(std::string_view Mix) const { return Mix.empty() ? -1 : FMixIds.Find(Mix); }
    // First pass: loads every sound record; true when ids are missing or repeated.
    bool ReadOffers(TDbfTable& Table, bool Repair);
    std::unique_ptr<TPosOffer> MakeOffer(TDbfTable& Table, int Type);
    std::string FreeId() const;
    void LoadClubOffers();
    void Clear();

    TPosOfferList FOffers;
    // Per mix named by an offer: its count, and its lines while the sale is re-priced.
    struct TMix {
        int Count = 0;
        std::vector<TOfferLine> Lines;
    };
    // A text of up to eight bytes as one number, which with its length tells it from any
    // other: mixes are a few bytes, compared and hashed in a step each. A longer text keeps
    // its first eight bytes.
    static uint64_t PackedText(std::string_view s) {
        uint64_t k = 0;
        for (size_t n = 0; n < s.size() && n < 8; ++n) k = (k << 8) | static_cast<unsigned char>(s[n]);
        return k;
    }
    // Numbered in the order the offers name them: the offers keep the numbers.
    // Looked up by the line's trimmed text without a copy: every line of every re-pricing,
    // where a node map's division by its prime size and library compare cost more than
    // this whole probe of a table at most half full.
    class TMixNames {
    public:
        void Clear() {
            FSlots.clear();
            FCount = 0;
        }
        // The number of Name, -1 when it has none.
        int Find(std::string_view Name) const {
            if (FSlots.empty()) return -1;
            const size_t mask = FSlots.size() - 1;
            const uint64_t key = PackedText(Name);
            for (size_t i = Hash(Name, key) & mask;; i = (i + 1) & mask) {
                const TSlot& slot = FSlots[i];
                if (slot.Id < 0) return -1;
                if (slot.Key == key && slot.Size == Name.size() && (Name.size() <= 8 || Same(slot.Name, Name))) return slot.Id;
            }
        }
        // The number of Name, given Next when it had none.
        int Add(const std::string& Name, int Next);

    private:
        struct TSlot {
            uint64_t Key = 0;
            size_t Size = 0;
            int Id = -1;   // -1: free
            std::string Name;
        };
        // A short name's number mixed; FNV-1a over a longer one.
        static size_t Hash(std::string_view s, uint64_t Key) {
            uint64_t h;
            if (s.size() <= 8) {
                h = (Key + s.size()) * 0x9E3779B97F4A7C15ull;
            } else {
                h = 14695981039346656037ull;
                for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
            }
            return static_cast<size_t>(h ^ (h >> 29));
        }
        static bool Same(std::string_view a, std::string_view b) {
            if (a.size() != b.size()) return false;
            for (size_t k = 0; k < a.size(); ++k)
                if (a[k] != b[k]) return false;
            return true;
        }
        std::vector<TSlot> FSlots;   // a power of two long
        size_t FCount = 0;
    };
    TMixNames FMixIds;
    std::vector<TMix> FMixes;
    // Per line by its place in the sale: its MIX text, when of up to eight bytes, as it read
    // when its mix number was last found. A text that still reads so has the same number
    // until the offers are loaded again; comparing it is a fraction of trimming and looking
    // it up.
    struct TMixSeen {
        uint64_t Text = 0;
        size_t Size = SIZE_MAX;
        int Id = -1;
    };
    std::vector<TMixSeen> FMixSeen;
    int MixIdAt(size_t Pos, const std::string& Mix);
    std::set<std::string> FClubOffers;
    const void* FLoadedFor = nullptr;   // the data module the offers were loaded from
    TFileStamp FLoadedOffers, FLoadedClub;
    uint64_t FStampedSale = 0;   // the sale the tables' stamps were last looked at for
    std::array<std::string, 4> FLoadedNames;
    std::string FOffersPath, FClubPath;
    // While the whole sale is re-priced: the sale, the day of the week it is priced on, and
    // the shopper's club offer.
    TSell* FPassSale = nullptr;
    int FPassDay = 0;
    TPosOffer* FPassClub = nullptr;
    int FGroupedUpTo = 0;
    const std::vector<TOfferLine> FNoLines;   // the lines of no mix
};

// The mix count of the global Offers (0 without it).
int AddMixCount(const std::string& Mix, int Delta);
