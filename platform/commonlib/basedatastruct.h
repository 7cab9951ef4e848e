#pragma once

// Base of every record that parts of the program exchange.
class BaseDataStruct
{
public:
    virtual ~BaseDataStruct() = default;
    // The record's type id (1 NotifyMessage, 3 VideoOperateMessage, ...).
    virtual int type() const = 0;
    // Back to the record's defaults.
    virtual void reset() = 0;
};
