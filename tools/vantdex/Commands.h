// Commands.h: the packer's commands and their shared argument record.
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
