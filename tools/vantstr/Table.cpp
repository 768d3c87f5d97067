// Table.cpp: opening, reading and saving a string table pair under its lock.
#include "vantstr/Table.h"

#include "common/ToolCli.h"

namespace vantstr {
namespace {

// "BASE", "BASE.shf" and "BASE.sdf" all name the pair.
std::string BaseOf(const std::string& arg)
{
    for (const char* ext : {".shf", ".sdf"}) {
        if (arg.size() > 4 && arg.compare(arg.size() - 4, 4, ext) == 0) return arg.substr(0, arg.size() - 4);
    }
    return arg;
}

}  // namespace

std::string IdList(const std::vector<uint32_t>& ids)
{
    std::string out;
    const size_t shown = ids.size() > 10 ? 10 : ids.size();
    for (size_t i = 0; i < shown; ++i) {
        if (i > 0) out += ", ";
        out += std::to_string(ids[i]);
    }
    if (ids.size() > shown) out += " and " + std::to_string(ids.size() - shown) + " more";
    return out;
}

Table::Table(const std::string& arg, double lockWait)
    : m_typed(arg), m_base(BaseOf(arg)), m_header(m_base + ".shf"), m_data(m_base + ".sdf"), m_lockWait(lockWait)
{
    m_table.Build();
}

int Table::Open(bool change)
{
    using vanttool::CannotLine;
    using vanttool::FileLock;
    std::string why;
    switch (m_lock.Lock(m_header + ".lock", change ? FileLock::Mode::Exclusive : FileLock::Mode::Shared, m_lockWait,
                        m_header, why)) {
    case FileLock::Result::Locked: break;
    case FileLock::Result::Unavailable:
        // A folder where no lock file can be made is one nobody saves to
        // either: reading goes on without the lock.
        if (change) return CannotLine("lock", m_header, "cannot make " + vanttool::ShownPath(m_header) + ".lock: " + why);
        break;
    case FileLock::Result::Failed: return CannotLine("lock", m_header, why);
    }
    if (!vanttool::PathExists(m_header)) {
        if (!change) return CannotLine("read", m_header, "no such file");
        if (vanttool::PathExists(m_data))
            return CannotLine("change", m_typed,
                              vanttool::ShownPath(m_data) + " exists without " + vanttool::ShownPath(m_header));
        return 0;  // a new table
    }
    if (!m_table.LoadHeader(m_base.c_str()))
        return CannotLine("read", m_header, "not a string table header, or it is damaged");
    for (const auto& entry : *m_table.GetDataList()) m_fromFile.insert(entry.first);
    return 0;
}

int Table::Save()
{
    {
        vanttool::NoInterrupt hold;
        if (m_table.SaveData(m_base.c_str())) {
            m_fromFile.clear();
            for (const auto& entry : *m_table.GetDataList()) m_fromFile.insert(entry.first);
            vanttool::SetInterruptNote("the table was saved");
            return 0;
        }
    }
    std::vector<uint32_t> unreadable;
    ReadAll(unreadable);
    const std::string shown = vanttool::ShownPath(m_header) + " and " + vanttool::ShownPath(m_data);
    if (!unreadable.empty())
        return vanttool::CannotLine("save", shown, Unreadable(unreadable) + "; the old files are unchanged");
    return vanttool::CannotLine("save", shown,
                                "the folder is not writable or the disk is full; the old files are unchanged");
}

bool Table::ReadText(uint32_t id, std::string& text)
{
    SStringData* entry = m_table.GetData(id);
    if (entry == nullptr) return false;
    if (m_fromFile.count(id) && !m_table.LoadStringA(id)) return false;
    text = entry->szString;
    return true;
}

void Table::ReadAll(std::vector<uint32_t>& unreadable)
{
    unreadable.clear();
    m_table.LoadAllString();  // one pass over the data file
    // An empty text after that is either an empty text or one that could
    // not be read; only a read of its own tells.
    for (const auto& [id, entry] : *m_table.GetDataList()) {
        if (entry->szString[0] == 0 && m_fromFile.count(id) && !m_table.LoadStringA(id)) unreadable.push_back(id);
    }
}

std::string Table::Unreadable(const std::vector<uint32_t>& ids) const
{
    const size_t count = m_table.GetStringCount();
    const std::string how = vanttool::ShownPath(m_data) + (vanttool::PathExists(m_data) ? " is damaged" : " is missing");
    return how + ": texts unreadable for " + std::to_string(ids.size()) + " of " + std::to_string(count) +
           (count == 1 ? " entry" : " entries") + " (ID" + (ids.size() == 1 ? " " : "s ") + IdList(ids) + ")";
}

}  // namespace vantstr
