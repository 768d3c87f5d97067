// Table.h: one string table pair as vantstr opens, reads and saves it.
//
// The table is locked for the whole run (through BASE.shf.lock, there while
// a run holds it): shared while reading, alone while changing, so that tools
// run at once on one table neither lose entries nor hand out one ID twice,
// and a reader never meets a pair half replaced.
#pragma once

#include <VantEngineTools.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/ToolHost.h"

namespace vantstr {

class Table {
public:
    // arg is BASE, BASE.shf or BASE.sdf as typed; lockWait in seconds.
    Table(const std::string& arg, double lockWait);

    // Locks and loads the header. With change, the lock is exclusive and a
    // missing pair is a new, empty table. 0, or the exit code after the
    // error line.
    int Open(bool change);
    // Writes the pair (an interruption waits for it); 0, or the exit code
    // after the error line.
    int Save();

    // The text of id, read from the data file where it lies there; false
    // when it cannot be read.
    bool ReadText(uint32_t id, std::string& text);
    // Reads every text; the IDs whose text cannot be read go to unreadable.
    void ReadAll(std::vector<uint32_t>& unreadable);
    // Why the texts of those IDs could not be read, for an error line.
    std::string Unreadable(const std::vector<uint32_t>& ids) const;

    CStringTableMng& Mng() { return m_table; }
    const std::string& Typed() const { return m_typed; }
    const std::string& HeaderPath() const { return m_header; }
    const std::string& DataPath() const { return m_data; }

private:
    std::string m_typed, m_base, m_header, m_data;
    double m_lockWait;
    vanttool::FileLock m_lock;
    std::set<uint32_t> m_fromFile;  // entries whose text lies in the data file
    CStringTableMng m_table;
};

// "10001, 10002 and 3 more": the first ten IDs and a count of the rest.
std::string IdList(const std::vector<uint32_t>& ids);

}  // namespace vantstr
