// Commands.h: the packer's commands and their shared argument record.
//
// Choices the commands make on top of the library:
//   - Nothing the user has is replaced without a Yes, and a file the user
//     asked for that a No kept fails the command (exit 1).
//   - pack refuses items whose file is missing or unreadable (the library
//     would pack them empty and record size 0) unless --allow-missing; the
//     packed file replaces its destination only when its content changed,
//     and the library file keeps its time when the pack left its bytes.
//   - add refuses two files of one run whose names differ only in letter
//     case (the library would copy the second onto the first's item), and a
//     folder with subfolders unless --flatten.
//   - list and unpack of a packed file cut short fail, naming the items that
//     lie beyond its end.
//   - Every command locks the library (LIB.lock) for its whole run; files
//     are written under temporary names and renamed when whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantdex {

// What the command line said.
struct Args {
    std::string command;
    std::vector<std::string> positional;  // LIB first, then the command's own
    bool json = false;          // list --json
    bool inMemory = false;      // pack, unpack --in-memory
    bool deleteFile = false;    // rm --delete-file
    bool renameFile = false;    // rename --rename-file
    bool force = false;         // new --force
    bool allowMissing = false;  // pack --allow-missing
    bool flatten = false;       // add --flatten
    bool allowClashes = false;  // header --allow-clashes
    bool prune = false;         // update --prune
    bool crc = false;           // sum --crc32
    bool hasId = false;         // add --id ID
    uint32_t id = 0;            // cat, extract, rm, rename: the item; add: the first ID
    std::string against;        // verify --against FOLDER
    std::string sums;           // verify --sums FILE
    double lockWait = 30;       // --lock-wait SECONDS
};

int CmdNew(const Args& a);
int CmdAdd(const Args& a);
int CmdUpdate(const Args& a);
int CmdList(const Args& a);
int CmdSum(const Args& a);
int CmdCat(const Args& a);
int CmdExtract(const Args& a);
int CmdExtractAll(const Args& a);
int CmdRm(const Args& a);
int CmdRename(const Args& a);
int CmdPack(const Args& a);
int CmdUnpack(const Args& a);
int CmdHeader(const Args& a);
int CmdVerify(const Args& a);

}  // namespace vantdex
