#pragma once
// The item search typed at the sales screen ("?words", "??words" for the notes): which
// fields are searched, and the matching items from the item cache or, with the client
// configuration's Debug.NoPluCache, from the store's item table. Typed words reach the
// cache only as bound parameters and the item table only as quoted literals.
#include <string>
#include <vector>

class TDMS;

struct TItemSearchPlan {
    bool Notes = false;                // "??": the notes are searched
    std::string Text;                  // what was typed after the question marks
    std::vector<std::string> Words;    // Text split at blanks
    std::vector<std::string> Fields;   // item cache columns, as the cache names them
};
// Text is what followed the first "?"; SearchFields the setting Options:SearchFields
// (";" between names). Names the cache does not have are left out (each logged once);
// none left searches Caption.
TItemSearchPlan PlanItemSearch(const std::string& Text, const std::string& SearchFields);

struct TSearchHit {
    std::string PluNum;
    std::string Caption;
    std::string Notes;
};

// The LIKE pattern of one word: "%" and "_" typed match themselves ("\" escapes them);
// the field contains the word, or begins with it when SearchStart is on.
std::string LikePattern(const std::string& Word, bool SearchStart);
// The statement over PLU_Item, words as parameters :w0, :w1 ...
std::string ItemSearchSql(const TItemSearchPlan& Plan, bool SearchStart);
// The matching items in caption order: an item matches when, for one field, every word
// does. EZelSQLError from the cache goes to the caller.
std::vector<TSearchHit> SearchItemCache(TDMS& Cache, const TItemSearchPlan& Plan, bool SearchStart);
// The filter of the item table: a word upper-cased is contained in the trimmed,
// upper-cased field.
std::string ItemSearchFilter(const TItemSearchPlan& Plan);
// The same over the DBF item table at Path (closed again, also on an error).
std::vector<TSearchHit> SearchItemTable(const std::string& Path, const TItemSearchPlan& Plan);
