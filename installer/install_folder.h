// The folder that Tablora may be installed into, as the installer's
// custom action checks it before anything is written.
#pragma once

#include <optional>
#include <string>

namespace tablora::installer {

// Why Tablora may not be installed into folder, in a sentence that ends
// without a full stop; nothing when it may. folder is taken as given: a
// full path on a drive (C:\Tools\Tablora), below the drive's root, in the
// names the disk holds, with no name ending in a dot or a blank. Of it
// and its folders, those that exist are checked: none is a link to
// another place (a junction or a symbolic link), none may be changed by
// anyone but administrators and the system (nor may the folders made in
// the nearest one, by what they inherit), and an existing folder is empty
// or previousFolder (the folder of the Tablora being updated, "" when
// none), and holds no link, nor a file with other names.
std::optional<std::wstring> InstallFolderRefusal(const std::wstring& folder,
                                                 const std::wstring& previousFolder);

}  // namespace tablora::installer
