#pragma once

// The keyword lists other photo programs keep, as photos hold them, and what each holds after
// "Alpha, Beta" is added to the photo's keywords (Add Keywords, existing keywords kept): every
// entry stays in its own form and the new keywords join it. Edit Metadata and the conversion
// are both held to these rows.
#include <QStringList>

#include <utility>
#include <vector>

namespace testsupport {

struct KeywordListRow
{
    const char *name;
    QStringList written; // exiftool arguments that give a JPEG the list
    std::vector<std::pair<const char *, const char *>> expected; // "Group:Tag" and the value read after
};

inline const char *addedKeywordsText() { return "Alpha, Beta"; }

inline const std::vector<KeywordListRow> &keywordListRows()
{
    static const std::vector<KeywordListRow> rows = {
        {"Lightroom's tree beside the subject",
         {"-XMP-dc:Subject=KwA", "-XMP-lr:HierarchicalSubject=Parent|LrOnly"},
         {{"XMP-dc:Subject", "KwA, Alpha, Beta"}, {"XMP-lr:HierarchicalSubject", "Parent|LrOnly, Alpha, Beta"}}},
        {"digiKam's list alone", {"-XMP-digiKam:TagsList=Trips/Rome"}, {{"XMP-digiKam:TagsList", "Trips/Rome, Alpha, Beta"}}},
        {"MediaPro's sets alone", {"-XMP-mediapro:CatalogSets=Set|Holiday"},
         {{"XMP-mediapro:CatalogSets", "Set|Holiday, Alpha, Beta"}}},
        {"Windows' last keywords alone", {"-XMP-microsoft:LastKeywordXMP=Family/Anna"},
         {{"XMP-microsoft:LastKeywordXMP", "Family/Anna, Alpha, Beta"}}},
        {"ACDSee's categories alone",
         {"-XMP-acdsee:Categories=<Categories><Category Assigned=\"0\">People<Category "
          "Assigned=\"1\">Anna</Category></Category></Categories>"},
         {{"XMP-acdsee:Categories", "<Categories><Category Assigned=\"0\">People<Category Assigned=\"1\">Anna</Category>"
                                    "</Category><Category Assigned=\"1\">Alpha</Category><Category "
                                    "Assigned=\"1\">Beta</Category></Categories>"}}},
        // A new keyword a path already names, or a category not assigned yet, is not added twice.
        {"a path naming a new keyword", {"-XMP-digiKam:TagsList=Greek/Alpha"}, {{"XMP-digiKam:TagsList", "Greek/Alpha, Beta"}}},
        {"a category named as a new keyword",
         {"-XMP-acdsee:Categories=<Categories><Category Assigned=\"0\">Alpha</Category></Categories>"},
         {{"XMP-acdsee:Categories",
           "<Categories><Category Assigned=\"1\">Alpha</Category><Category Assigned=\"1\">Beta</Category></Categories>"}}},
    };
    return rows;
}

} // namespace testsupport
