// The script library of the views, loaded from the application's resources.
#include <QtQuickTest>

QUICK_TEST_MAIN(tst_uiscripts)
