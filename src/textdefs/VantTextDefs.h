// VantTextDefs.h: the text definition files of VantEngineTools.
//
//   - CLocalFile: named values in a profile (INI) settings file below the
//     current directory;
//   - COtherSetFile: resource-ID definition files, headers of "enum" sections;
//   - ScriptReader: NPC script files of "Flag<", "Statement<" and "Param<"
//     lines, held in pooled linked lists.
//
// Definition and script files are text: written whole and safely, their
// lines end as text mode ends them (CR LF on Windows, LF elsewhere), and
// either form reads back.
//
// Host pathnames may use '/' as well as '\'; stored paths use '\'. As on
// Windows, an existing file is found whatever the letter case of its name
// (its folders are taken as spelled): reads find it, and saves and deletions
// go to it rather than to a second file beside it. Files are text in the
// system's text mode: the lines a save writes end with CR LF on Windows and
// LF elsewhere (a settings file keeps the line end its first line has), and
// CR LF reads as LF on either system.
#pragma once

#include "common/VantCommon.h"
#include "containers/VantContainers.h"

// ---------------------------------------------------------------- CLocalFile
// One section of one settings file. The section is the title; every key is
// "<attribute>_<name>", the attribute being opened by AttrBegin and closed by
// AttrEnd. The file lives at <current directory><path><folder>\<name>, the
// path defaulting to "\Local\"; SetFileName creates missing folders and a
// missing file, which then starts with "[<title>]" (no line feed).
//
// Ownership: GetValue returns the object's own value buffer, valid for the
// object's lifetime and overwritten by the next GetValue or SetValue.
// Threads: one thread at a time per object.
// Choices:
//   - GetValue and SetValue fail (m_nError 2, GetValue null) outside an
//     attribute scope, when no file was chosen, when the key would exceed 1023
//     characters, and SetValue also for a value over 1023 characters or one
//     that the profile cannot hold (a line break in the value; a key holding
//     '=' or a line break, beginning with ';', '#' or '[', or with blanks at
//     either end; a title that is empty or holds ']' or a line break).
//     Nothing is cut and nothing is stored then.
//   - SetFileName also creates a missing folder below an existing base folder
//     (each level of it); it still returns 0 whenever it had to create the
//     file. A base path, folder and name that do not fit 1023 characters
//     leave no file chosen (result 0).
//   - The object holds no file open between calls; m_hFile stays invalid.
//     A copy is a full, independent copy.
//   - Key and section lookup is case-blind; values read back without the
//     blanks around them; quotes are not interpreted. The first section of
//     the title and the first key of a name in it are read and written.
//   - A write changes only its key's value, or adds the key's line to the
//     section, or the section at the end of the file: comments, other keys
//     and sections, line ends and any other byte of the file stay as they were.
//     Lines added end as the file's first line does; in a file that has no
//     line end yet, as text mode ends them (CR LF on Windows).
class VANT_API CLocalFile {
public:
    // A file below the current directory and szPath, one section titled szTitle;
    // copies are full and independent.
    CLocalFile(const char* szTitle = "LocalInfo", const char* szPath = "\\Local\\");
    CLocalFile(const CLocalFile& other);
    CLocalFile& operator=(const CLocalFile& other);
    virtual ~CLocalFile();

    void SetTitle(const char* szTitle);  // the section's name
    // 1 when the file existed or could be created in its folder, 0 when the
    // object had to create folders and the file (or could not).
    int SetFileName(const char* szFolder, const char* szName);
    // Opens and closes the attribute scope of the keys; reads and stores a value
    // in it (GetValue: the object's value buffer, null on failure).
    void AttrBegin(const char* szAttr);
    void AttrEnd();
    char* GetValue(const char* szName);
    void SetValue(const char* szName, const char* szValue);

    int32_t m_nError;  // 0, or 2 once a GetValue or SetValue failed

private:
    friend struct TextDefsTestAccess;
    int ReadLocalFile(const char* szFolder, const char* szName);
    int CreateLocalFile(const char* szFolder, const char* szName);
    int WriteLocalFile(const char* szText);
    char* Encrpty_Key(const char* szText);
    char* Decode_Key(const char* szText);
    void GetInitPath(const char* szPath);

    char m_szPath[1024];
    char m_szFile[1024];
    char m_szAttr[1024];
    char m_szTitle[1024];
    void* m_hFile;
    char m_szValue[1024];
};

// ---------------------------------------------------------------- COtherSetFile
// One ID of a definition file: its name, its comment, its number.
struct SResIDRecord {
    char szIDName[128];  // the name (the first keeps its "=0x....")
    char szIDComment[128];  // the comment after "//"
    DWORD dwIDNum;  // the number
};
static_assert(sizeof(SResIDRecord) == 260, "an ID record is 260 bytes");

// Reads sections of resource-ID definition files and writes them back.
//
// A definition file is a header of "enum" sections; the first entry of each
// carries a hexadecimal start number ("IDI_SWORD = 0x0100,") and the entries
// after it count upward. The reader drops every tab and space, keeps lines
// that are not blank or comments, finds "enum<name>" and the "};" after it,
// and turns the entry lines into ID records: a name (the text before the
// first ','; the first entry's name keeps its "=0x...."), a comment (the
// text after ",//", line feed included) and a number. The start number is
// read by TransData: an odd number of hexadecimal digits gives 0xFFFF.
// Loaded sections leave the held lines and accumulate, over several files
// too, in load order; SaveDataOfFile writes the lines left and then every
// loaded section.
//
// Ownership: everything lives in the object's fixed tables (the object is
// about 650 KB: create it on the heap). Copies are independent.
// Threads: one thread at a time per object.
// Choices:
//   - Sections are addressed by their load index (0 = loaded first) and
//     entries by their position within the section (0 = first). Insertlist
//     takes positions 0 to the section's entry count (the count appends);
//     DelList 0 to count - 1; anything else, or a full record table, is
//     ignored. Records after the change move with their numbers, the changed
//     section is numbered again from its start number, the section's
//     boundary and m_nIDCount follow, so that SaveDataOfFile writes the
//     section with the entry inserted or removed. When the first entry
//     changes, the "=0x...." of its name passes to the new first entry, so
//     that the written section still starts at its number; a first entry
//     without one gives the new one "=0x" and the number in four hex
//     digits. A new first entry with an "=" of its own starts the section at
//     its number, and the entry after it gives its "=..." up. A section
//     emptied by DelList keeps its start for the next entry inserted; one
//     loaded without entries starts at "=0x0000".
//   - Insertlist keeps a name and a comment as the reader reads them back:
//     without tabs and spaces, up to a line break, up to 99 characters.
//   - Insertlist and DelList ignore an edit after which an entry would not
//     read back as itself: its line over 127 bytes (as when a name and a
//     comment together pass about 123 characters, or the entry taking the
//     start number or gaining the ',' of a last entry has no room for it), a
//     ',' or "//" in a name, a byte 255, or a line the reader would take for
//     a comment (an empty name with a comment, a '/' first or second), for a
//     section's end ("};") or for a section's beginning ("enum").
//   - An entry line without ',' ends its name at "//" or at the line feed,
//     and its comment is the text after "//". The writer writes the last
//     entry's comment after the name ("IDI_BOW\t\t//bow"), writes an entry
//     without comment without "\t\t//", and closes an empty section with
//     "};". So a written file reads back to the same names and comments and
//     stays valid C++ when the file read was (#pragma, enums, comments).
//   - Taking a section out of the held lines removes exactly its lines, the
//     "enum" line to the "};" line.
//   - Refused, with the object unchanged and usable (a load then gives 0):
//     a line over 127 bytes, a file over 1024 lines, a section without "};",
//     a section whose records do not fit the 1024 records, a 64th section, a
//     tag over 127 characters, a path over 127 characters. A zero byte in a
//     file is dropped like a blank. Every load that fails (a missing file or
//     section too) leaves the object exactly as it was, the held lines of
//     the file read before included, so a later save still writes them.
//   - SaveDataOfFile writes nothing when the text would exceed 10,239
//     characters or would not load again (over 1024 lines, as a section of
//     more than about 340 entries gives, or a line over 127 bytes), and
//     replaces an existing file only with the whole new text.
class VANT_API COtherSetFile {
public:
    COtherSetFile();
    // Copies are independent.
    COtherSetFile(const COtherSetFile& other);
    COtherSetFile& operator=(const COtherSetFile& other);
    ~COtherSetFile();

    int LoadResIDBySectionName(const char* szFile, const char* szSection);  // loads one section of a file; 1 done, 0 failed
    DWORD GetIDNumByIDName(const char* szName);  // 0xFFFFFFFF when none
    int bIsRepeated(const char* szName);  // 0 if a record has the name, 1 if none has
    void Insertlist(int nPos, int nSection, const char* szName, const char* szComment);  // inserts an entry (see Choices)
    void DelList(int nPos, int nSection);  // deletes an entry (see Choices)
    void SaveDataOfFile(const char* szFile);  // writes the lines left and every section

    // Table sizes: ID records, lines, bytes a line, boundary entries, and the
    // longest text written.
    static constexpr int kRecords = 1024;
    static constexpr int kLines = 1024;
    static constexpr int kLineSize = 128;
    static constexpr int kBounds = 128;
    static constexpr int kMaxText = 10239;

private:
    friend struct TextDefsTestAccess;
    void Clear();
    void Build();
    void Relace();
    int bGetDataOfFile(const char* szPath);
    int bSetNumOfList(const char* szTag);
    void SetTheTrueFile();
    unsigned int TransData(char* szHex);
    int nKeyChar(const char* szLine);
    int streql(const char* szA, const char* szB);
    int bCheckfile(char c);
    int bIsroad(const char* szText);
    void Arrangenumofdata();

    void CopyFrom(const COtherSetFile& other);
    void WriteDefinitions(const char* szFile);
    int SectionStart(int nSection) const;
    int SectionCount(int nSection) const;
    void RenumberSection(int nSection, DWORD dwStart);

    SResIDRecord m_IDList[kRecords];
    int32_t m_nListBound[kBounds];
    char* m_pszFileName;
    char m_szFileLine[kLines][kLineSize];
    char m_szDataLine[kLines][kLineSize];
    char m_szSectionName[kLines][kLineSize];
    char m_szLastFile[128];
    int32_t m_nIDCount;
    int32_t m_nFileLineCount;
    int32_t m_nBoundCount;
    int32_t m_nLoadCount;
    int32_t m_nDataLineCount;
    int32_t m_nSectionFirst;
    int32_t m_nSectionLast;
    int32_t m_bBuilt;
    int32_t m_bNewFile;
    // The "=0x...." start text of each section whose last entry was deleted,
    // for the next entry inserted into it.
    char m_szStartText[kBounds / 2][kLineSize];
};

// ---------------------------------------------------------------- ScriptReader
// Loads, holds, edits and saves NPC scripts. A script file is a text of
// "Flag<name>", "Statement<text>" and "Param<p1,p2,...>" lines; each NPC
// becomes an _Npc_Script in m_NpcList holding its functions, their
// statements and their parameters (CWendleList, see containers). Other lines
// are ignored. The file-name table m_szFileName lists the script folder
// ("Local\Script\" below the current directory by default).
//
// Ownership: the reader owns every record; GetNpcPointer and GetFlagPointer
// point into its lists and stay valid until the record is removed or the
// reader destroyed. GetNameOfTaileFile and SetKeyChar return new 128-byte
// buffers that the caller releases with delete[] (null when out of memory).
// Copies are deep: each reader releases only its own records.
// Threads: one thread at a time per reader.
// Choices:
//   - One name for one file: a listed script is named, and kept in the
//     table, by its file name with its extension ("Guard.txt"). SaveNpcScript
//     and DeleteNpcScript add ".txt" to their path only when its last
//     component does not end in ".txt" already (any case), so a listed or
//     LoadScriptFile'd script is saved to, and deleted as, the file it was
//     read from. SaveAll saves each table entry into the folder the table was
//     listed from (into "Local\Script\" below the current directory when the
//     host filled the table itself).
//   - LoadAllScriptFile lists only when the table is empty (a new reader or
//     after Clear), and returns 0 otherwise. A folder argument may leave out
//     its trailing separator. Listed names that are not plain file names
//     (Plat_IsSafeFileName), folders, and names of 64 characters or more are
//     not taken; the table takes the first 64 that remain, in sorted order.
//   - A line over 127 bytes (line feed included) fails the load of its file:
//     LoadOneNpcFile returns 0 and the NPC keeps an empty function list. A
//     statement line before any function line, and a parameter line before
//     any statement line, are ignored. A parameter line after a function
//     line, before that function's first statement, adds to the statement
//     read last. A line holds as many parameters as it has.
//   - Names are kept and compared cut to 63 characters; texts set by the
//     host are read only up to the end of their field.
//   - The writer adds one ',' after a last parameter that is empty, so that
//     it reads back. SaveNpcScript writes only a script that reloads to the
//     same functions, statements and parameters; it returns 0 and leaves the
//     file untouched for a function name over 120 characters, a statement
//     over 115 or a parameter over 119 (two more for a text that ends with
//     its line feed), for a '>' or a byte 255 in a text, a line feed before
//     a text's end or a CR before its closing line feed, a ',' in a
//     parameter, and for a text over 10,239 characters. A file is replaced
//     only by its whole new text.
//   - An empty script file loads as a script without functions.
//   - SetKeyChar of another kind, or of a line no longer than its marker,
//     gives an empty text. Paths built from the current directory or a
//     folder argument over 127 characters are refused (result 0).
class VANT_API ScriptReader {
public:
    ScriptReader();
    // Copies are deep (see Ownership).
    ScriptReader(const ScriptReader& other);
    ScriptReader& operator=(const ScriptReader& other);
    ~ScriptReader();

    // Empties the file-name table (the records stay).
    void Clear();
    int IsPath(const char* szText);  // 1 if the text holds no '\', else 0
    char* GetNameOfTaileFile(const char* szPath);  // new buffer: the text after the last '\'
    int KeyChar(const char* szLine);  // 1 Flag, 2 Statement, 3 Param line, else 0
    char* SetKeyChar(const char* szLine, int nKind);  // new buffer: the text of a line of that kind
    int LoadAllScriptFile(const char* szFolder);  // lists the folder into the table, loads each
    int LoadOneNpcFile(const char* szPath, const char* szName, DWORD dwID);  // adds an NPC and reads its file
    int LoadScriptFile(const char* szPath, DWORD dwID);  // the same, named after the path's last part
    _Npc_Script* GetNpcPointer(const char* szPath);  // the NPC of that name or path, or null
    _Function* GetFlagPointer(DWORD dwID, const char* szName);  // a function of the NPC of that ID, or null
    int InsertNpcScript(_Npc_Script record);  // appends an NPC (0: its name is in the table)
    int DeleteNpcScript(const char* szPath);  // removes an NPC and deletes its file
    int SaveNpcScript(const char* szPath);  // writes one NPC's script file
    int SaveAll();  // saves the script of every table entry

    // Table sizes: file names, bytes a name, bytes a line, and the longest text
    // written.
    static constexpr int kFiles = 64;
    static constexpr int kNameSize = 64;
    static constexpr int kLineSize = 128;
    static constexpr int kMaxText = 10239;

    CWendleList<_Npc_Script> m_NpcList;  // every NPC held, in the order added
    int32_t m_nFileCount;  // entries in use in m_szFileName
    char m_szFileName[kFiles][kNameSize];  // the script files listed, extension included

private:
    friend struct TextDefsTestAccess;
    CWendleList<_Npc_Script>::ListElem* FindNpc(const char* szName);

    char m_szScriptFolder[128];  // the folder the table was listed from
};
