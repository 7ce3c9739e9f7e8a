/*
 * Builds the one registry on first use, its pointers still null.
 */
#include "ServiceRegistry.h"

ServiceRegistry &ServiceRegistry::instance()
{
    static ServiceRegistry registry;
    return registry;
}
