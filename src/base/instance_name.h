// The name of the single-instance mutex on Windows. Named objects in the
// session's Local\ namespace are open to every process of the session,
// services of other accounts in session 0 included; the name carries the
// user's SID, so each user has a guard of their own, and the executable's
// path, so each copy of the program has one.
#ifndef VEXOREC_BASE_INSTANCE_NAME_H_
#define VEXOREC_BASE_INSTANCE_NAME_H_

#include <string>

namespace vexorec {

// "Local\" + user_sid + "_" + exe_path with every backslash or slash as an
// underscore and the ASCII letters lower-cased, so that two spellings of
// one path give one name (the caller folds other letters with the system's
// case table first). The texts are UTF-8.
std::string InstanceMutexName(const std::string& user_sid, const std::string& exe_path);

}  // namespace vexorec

#endif  // VEXOREC_BASE_INSTANCE_NAME_H_
