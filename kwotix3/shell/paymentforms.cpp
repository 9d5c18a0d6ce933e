/*
 * Keeps one shared, replaceable source of payment form names, empty until set.
 */
#include "shell/paymentforms.h"

std::function<QStringList()> &PaymentFormsProvider()
{
  static std::function<QStringList()> provider;
  return provider;
}

QStringList AllPaymentForms()
{
  return PaymentFormsProvider() ? PaymentFormsProvider()() : QStringList();
}
