// TextDefsTestAccess.h: what the tests read of the classes' private state.
#pragma once

#include <memory>
#include <string>

#include "textdefs/VantTextDefs.h"

// These functions read private members, so each class they look into has to name this struct as a
// friend. They add no checks: an index must lie within the matching count.
struct TextDefsTestAccess {
    // COtherSetFile
    static int IDCount(const COtherSetFile& f) { return f.m_nIDCount; }
    // Refers to the record inside the object, so it is valid only as long as the object is.
    static const SResIDRecord& Record(const COtherSetFile& f, int i) { return f.m_IDList[i]; }
    static int BoundCount(const COtherSetFile& f) { return f.m_nBoundCount; }
    static int Bound(const COtherSetFile& f, int i) { return f.m_nListBound[i]; }
    static int LoadCount(const COtherSetFile& f) { return f.m_nLoadCount; }
    static int DataLineCount(const COtherSetFile& f) { return f.m_nDataLineCount; }
    static const char* DataLine(const COtherSetFile& f, int i) { return f.m_szDataLine[i]; }
    static const char* PathBuffer(const COtherSetFile& f) { return f.m_pszFileName; }
    // Takes the object and the text as writable, so pass a buffer and not a literal.
    static unsigned int TransData(COtherSetFile& f, char* s) { return f.TransData(s); }
    static int Streql(COtherSetFile& f, const char* a, const char* b) { return f.streql(a, b); }
    static int KeyChar(COtherSetFile& f, const char* s) { return f.nKeyChar(s); }

    // CLocalFile
    static const char* File(const CLocalFile& f) { return f.m_szFile; }
    static const char* Path(const CLocalFile& f) { return f.m_szPath; }
};
