// Page-type names, indexed by the page type of the page header.
#include "db/foundation/text/page_type_names.h"

const char* const PageTypeNames[PageTypeNameCount] = {
    "Unknown Page",
    "Empty Page",
    "EAM Page",
    "PFS Page",
    "FileSystemDirectory Page",
    "ActiveSessionList Page",
    "TableList Page",
    "TableLocks Page",
    "TableMetaData Page",
    "TableMostUpdated Page",
    "TableRecord Page",
    "TableBlob Page",
    "TableIndex Page",
};

const char* GetPageTypeName(uint16_t PageType) {
    return PageType < PageTypeNameCount ? PageTypeNames[PageType] : PageTypeNames[0];
}
