/*
 * A single Session for the program, created at first use.
 */
#include "data/session.h"

namespace wd {

Session& Session::current()
{
    static Session s;
    return s;
}

}  // namespace wd
