// Commands.h: the packer's commands and their shared argument record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantdex {

// What the command line said, after the global options were taken out.
struct Args {
    std::string command;
    std::vector<std::string> positional;
    bool json = false;        // list --json
    bool inMemory = false;    // pack, unpack --in-memory
    bool deleteFile = false;  // rm --delete-file
    bool renameFile = false;  // rename --rename-file
    bool hasId = false;       // add --id ID
    uint32_t id = 0;
};

int CmdNew(const Args& a);
int CmdAdd(const Args& a);
int CmdList(const Args& a);
int CmdCat(const Args& a);
int CmdExtract(const Args& a);
int CmdExtractAll(const Args& a);
int CmdRm(const Args& a);
int CmdRename(const Args& a);
int CmdPack(const Args& a);
int CmdUnpack(const Args& a);
int CmdHeader(const Args& a);
int CmdVerify(const Args& a);

// Parses a 32-bit ID in decimal or 0x hexadecimal.
bool ParseId(const std::string& text, uint32_t& id);

}  // namespace vantdex
