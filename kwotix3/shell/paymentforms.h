#pragma once

#include <QStringList>

#include <functional>

// The names of all payment forms of the payment-form dictionary, filled in by
// the master-data layer above the shell; none until it is linked in.
std::function<QStringList()> &PaymentFormsProvider();
QStringList AllPaymentForms();
